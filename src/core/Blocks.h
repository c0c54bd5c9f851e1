#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// A sequence stored by value in blocks of a fixed size: appending never moves what is there (a
// reference to an element holds while elements are only appended), and growing never copies the
// whole sequence, so it never needs twice its memory. Removing and reordering move elements, as
// in a vector.
template <class T, std::size_t PerBlock = 16384> class TBlocks {
public:
    [[nodiscard]] std::size_t size() const { return FSize; }
    [[nodiscard]] bool empty() const { return FSize == 0; }
    [[nodiscard]] T& operator[](std::size_t i) { return FBlocks[i / PerBlock][i % PerBlock]; }
    [[nodiscard]] const T& operator[](std::size_t i) const { return FBlocks[i / PerBlock][i % PerBlock]; }
    [[nodiscard]] T& back() { return (*this)[FSize - 1]; }

    T& push_back(T value)
    {
        if (FSize == FBlocks.size() * PerBlock)
            FBlocks.push_back(std::make_unique<T[]>(PerBlock));
        T& slot = (*this)[FSize++];
        slot = std::move(value);
        return slot;
    }

    void clear()
    {
        FBlocks.clear();
        FSize = 0;
    }

    // Removes the elements for which drop is true; the others keep their order.
    template <class Pred> void erase_if(Pred drop)
    {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < FSize; ++i) {
            if (drop((*this)[i]))
                continue;
            if (kept != i)
                (*this)[kept] = std::move((*this)[i]);
            ++kept;
        }
        Shrink(kept);
    }

    void erase(std::size_t at)
    {
        for (std::size_t i = at; i + 1 < FSize; ++i)
            (*this)[i] = std::move((*this)[i + 1]);
        Shrink(FSize - 1);
    }

    // Puts the elements in a new order: the element at position i becomes the one that stood at
    // from(i), for a from that is a permutation. Each element moves once, along the cycles of
    // the permutation, so no second copy of the sequence is needed.
    template <class From> void Permute(From from)
    {
        std::vector<bool> placed(FSize, false);
        for (std::size_t start = 0; start < FSize; ++start) {
            if (placed[start])
                continue;
            T held = std::move((*this)[start]);
            std::size_t i = start;
            for (;;) {
                placed[i] = true;
                const std::size_t source = from(i);
                if (source == start) {
                    (*this)[i] = std::move(held);
                    break;
                }
                (*this)[i] = std::move((*this)[source]);
                i = source;
            }
        }
    }

private:
    void Shrink(std::size_t size)
    {
        FSize = size;
        FBlocks.resize((size + PerBlock - 1) / PerBlock);
    }

    std::vector<std::unique_ptr<T[]>> FBlocks;
    std::size_t FSize = 0;
};
