/*
 * Installs a seccomp filter that makes linkat fail with EPERM and renameat2 with flags fail with
 * EINVAL. It lasts as long as the process and passes to its children, so it belongs in a child
 * process.
 */
#include "Refusals.h"

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

bool RefuseNoReplaceAndLinks()
{
    // renameat2's flags, its fifth argument: the low half of the 64-bit slot.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    constexpr std::uint32_t flags = offsetof(seccomp_data, args) + 4 * sizeof(std::uint64_t);
#else
    constexpr std::uint32_t flags = offsetof(seccomp_data, args) + 4 * sizeof(std::uint64_t) + 4;
#endif
    // Jump counts are relative to the next instruction: the 3 after SYS_renameat2 leads any other
    // call to the final ALLOW. Adding an instruction means counting them again.
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0), // a plain rename (renameat2 without flags) is let through
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    // Without no_new_privs an unprivileged process may not install a filter.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
