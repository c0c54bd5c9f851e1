#pragma once

#include "ButtonEdit.h"
#include "ScriptedPrompts.h"
#include "SearchController.h"
#include "TempTree.h"
#include "uQuillon.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <unistd.h>

// A fresh main window over a temporary folder that also holds its settings file.
class WindowFixture : public ::testing::Test {
protected:
    void CreateWindow(bool settingsExisted = false)
    {
        Form = std::make_unique<TFmMain>(TFmMainEnv{Prompts.Prompts(), IniName(), settingsExisted, Trash(),
                                                    RemovalLogName(), [this](TVrDirScan& scan) {
                                                        if (PrepareScan)
                                                            PrepareScan(scan);
                                                    }});
    }
    // A fresh window with no settings file, on the (offscreen) screen.
    void ShowWindow()
    {
        CreateWindow();
        Form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Form.get()));
    }
    [[nodiscard]] std::string IniName() const { return Tree.Path("quillon.ini"); }
    // The user's Trash, in the temporary folder: a test never touches the real one.
    [[nodiscard]] TUserTrash Trash() const { return {Tree.Path("Trash"), ::getuid()}; }
    // The record of removed files, in the temporary folder too.
    [[nodiscard]] std::string RemovalLogName() const { return Tree.Path("state/quillon/removed.log"); }

    // Starts a search as press does and waits until the window has shown what it found: the
    // search runs on a thread of its own.
    void SearchBy(const std::function<void()>& press) const
    {
        QSignalSpy finished(&Form->SearchController(), &TSearchController::Finished);
        press();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000)) << "the search finished";
    }
    // Presses Search and waits for the search.
    void ClickSearch() const
    {
        SearchBy([this] { QTest::mouseClick(Child<QWidget>("btnSearch"), Qt::LeftButton); });
    }

    template <class T> T* Child(const char* name) const
    {
        T* child = Form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    TTempTree Tree;
    ScriptedPrompts Prompts;
    std::unique_ptr<TFmMain> Form;
    // Sets the window's next searches up further, before they run.
    std::function<void(TVrDirScan&)> PrepareScan;
};
