#pragma once
// The seams where the program waits for a person (the error box, the save dialog, the desktop's
// opener), answered by a test for one scope. Outside any scope, and again when a scope ends,
// each seam fails the test that reaches it and returns at once, so that no test can stop on a
// real box or dialog nor start a browser.
#include <gtest/gtest.h>

#include <QString>
#include <QUrl>
#include <optional>
#include <vector>

#include "platform/error_box.h"
#include "platform/save_dialog.h"
#include "platform/shell.h"

class TestHooks {
public:
    TestHooks() = default;
    TestHooks(const TestHooks&) = delete;
    TestHooks& operator=(const TestHooks&) = delete;
    ~TestHooks() { FailOnEverySeam(); }

    // Error boxes are collected instead of shown.
    void RecordErrors(std::vector<QString>& shown) {
        SetErrorBoxHook([&shown](const QString& text) { shown.push_back(text); });
    }
    // The save dialog is answered by the test: a path, or nothing for Cancel.
    void AnswerSave(SaveDialog::Answer answer) { SaveDialog::SetTestAnswer(std::move(answer)); }
    // What the desktop would open is collected.
    void RecordOpened(std::vector<QUrl>& opened) {
        SetShellOpener([&opened](const QUrl& url) {
            opened.push_back(url);
            return true;
        });
    }
    // A desktop without a program to open anything with.
    void RefuseOpening(std::vector<QUrl>& asked) {
        SetShellOpener([&asked](const QUrl& url) {
            asked.push_back(url);
            return false;
        });
    }
    // The desktop's own opener, for the tests that put a stand-in for it on the PATH.
    void UseDesktopOpener() { SetShellOpener({}); }
    // The real save dialog, for the one test that drives its widgets.
    void UseRealSaveDialog() { SaveDialog::SetTestAnswer({}); }

    static void FailOnEverySeam() {
        SetErrorBoxHook([](const QString& text) {
            ADD_FAILURE() << "unexpected error box: " << text.toStdString();
        });
        SaveDialog::SetTestAnswer([](const SaveDialog& d) -> std::optional<QString> {
            ADD_FAILURE() << "unexpected save dialog for " << d.FileName.toStdString();
            return std::nullopt;
        });
        SetShellOpener([](const QUrl& url) {
            ADD_FAILURE() << "unexpected open of " << url.toString().toStdString();
            return false;
        });
    }
};
