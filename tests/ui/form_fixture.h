#pragma once
// A real main window for wiring tests: created as the program entry creates it, with ticks
// run by hand rather than by the timers.
#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "app/unit1.h"
#include "platform/screen.h"
#include "tools/unit2.h"
#include "test_hooks.h"

class FormTest : public testing::Test {
protected:
    void SetUp() override {
        form = std::make_unique<TForm1>();
        form2 = std::make_unique<TForm2>();
        form->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        form2.reset();
        form.reset();
    }

    // Timer2's one tick: the palette, then the renderer starts.
    void StartRenderer() { form->Timer2Timer(); }

    // Ticks until the renderer stops its timer; returns how many it took.
    int TickToCompletion(int limit = 1000000) {
        int ticks = 0;
        while (form->Timer1->Enabled() && ticks < limit) {
            form->Timer1Timer();
            ++ticks;
        }
        return ticks;
    }

    int ImageCursor() const { return Screen::ControlCursor(form->Image1); }

    TestHooks hooks;  // answers the seams a test asks for; every other one fails the test
    std::unique_ptr<TForm1> form;
    std::unique_ptr<TForm2> form2;
};
