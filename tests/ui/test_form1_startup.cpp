// The main window from creation to its first complete picture.
#include <gtest/gtest.h>

#include "colour/palette_tables.h"
#include "form_fixture.h"
#include "render/escape.h"

#include <QFontMetrics>

namespace {

using Startup = FormTest;

TEST_F(Startup, StateAfterCreation) {
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Mirokan"));
    EXPECT_EQ(form->pos(), QPoint(130, 20));
    EXPECT_EQ(form->Label1->Caption(), QStringLiteral("CX1:-2"));
    EXPECT_EQ(form->Label3->Caption(), QStringLiteral("CY1:-1.5"));
    EXPECT_EQ(form->Label2->Caption(), QStringLiteral("X-Range:3"));
    EXPECT_EQ(form->Label1->pos(), QPoint(9, 0));
    EXPECT_EQ(form->Label3->pos(), QPoint(9, 16));
    EXPECT_EQ(form->Label2->pos(), QPoint(9, 32));
    EXPECT_EQ(form->Image1->size(), QSize(200, 200));
    EXPECT_EQ(form->Image1->Picture().size(), QSize(200, 200));
    EXPECT_EQ(form->Panel2->Height(), 48);
    EXPECT_EQ(form->Panel3->Height(), 3);
    EXPECT_EQ(form->centralWidget()->size(), QSize(200, 249));
    EXPECT_EQ(form->Dot, 3.0L / 200.0L);
    EXPECT_EQ(form->Cy2, 1.5L);
    EXPECT_EQ(form->SaveNo, 1);
    EXPECT_EQ(form->MaxCount, 256);
    EXPECT_EQ(form->Thin, 1);
    EXPECT_EQ(form->ColKind, 0);
    EXPECT_EQ(form->Step, 1);
    EXPECT_EQ(form->FirstStep, 1);
    EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    // The forms' Gothic font has the Japanese characters, so none shows as a box.
    EXPECT_TRUE(QFontMetrics(form->font()).inFontUcs4(U'色'));
    EXPECT_TRUE(QFontMetrics(form2->font()).inFontUcs4(U'精'));
    EXPECT_EQ(form->font().pixelSize(), 12);

    // One check mark per settings submenu, on its first item.
    MenuItem* color = form->MainMenu1->Items(3);
    for (int group = 0; group < 3; ++group) {
        MenuItem* submenu = color->Items(group);
        for (int i = 0; i < submenu->Count(); ++i) EXPECT_EQ(submenu->Items(i)->Checked(), i == 0);
    }
    // The first drawing waits for Timer2: no palette, the start-up picture, the busy cursor.
    EXPECT_TRUE(form->Timer2->Enabled());
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer2->Interval(), 100);
    EXPECT_EQ(form->Timer1->Interval(), 1);
    EXPECT_EQ(form->Pal, nullptr);
    EXPECT_EQ(form->Image1->Picture().pixel(0, 0), qRgb(0, 0, 128));
    EXPECT_EQ(ImageCursor(), 2);
}

struct MenuRow {
    std::vector<int> path;
    const char* caption;
    const char* shortcut;
    const char* hint;
};

TEST_F(Startup, MenuCaptionsShortcutsAndHints) {
    const MenuRow rows[] = {
        {{0}, "&File", "", ""},
        {{0, 0}, "&Start", "", "Drawing Start"},
        {{0, 1}, "S&top", "", "Drawing Stp"},
        {{0, 2}, "Init", "", "Dra wInit Position "},
        {{0, 4}, "&Save To BMP", "Ctrl+S", "Save Current Image to BitMap File "},
        {{0, 5}, "E&xit", "", ""},
        {{1, 0}, "&Copy to ClipBoard", "Ctrl+C", "Copy Current Image To Clip Board"},
        {{2, 0}, "&ZoomIn", "Ctrl+I", ""},
        {{2, 1}, "Zoom &Out", "Ctrl+O", ""},
        {{2, 3}, "&Up", "Ctrl+U", ""},
        {{2, 4}, "&Down", "Ctrl+D", ""},
        {{2, 5}, "&Left", "Ctrl+L", ""},
        {{2, 6}, "&Right", "Ctrl+R", ""},
        {{2, 8}, "Point Input", "Ctrl+P", ""},
        {{3, 0}, "Num of Calculation", "", ""},
        {{3, 0, 9}, "131072", "", ""},
        {{3, 1, 1}, "8色", "", ""},
        {{3, 2, 5}, "32", "", ""},
        {{4}, "&Help", "", ""},
        {{4, 0}, "Help", "", ""},
        {{4, 2}, "About", "", ""},
    };
    for (const MenuRow& row : rows) {
        MenuItem* item = form->MainMenu1;
        for (int position : row.path) item = item->Items(position);
        EXPECT_EQ(item->Caption(), QString::fromUtf8(row.caption));
        EXPECT_EQ(item->ShortCut().toString(), QString::fromUtf8(row.shortcut)) << row.caption;
        EXPECT_EQ(item->Hint(), QString::fromUtf8(row.hint)) << row.caption;
    }
    EXPECT_TRUE(form->MainMenu1->Items(0)->Items(3)->Action()->isSeparator());
    EXPECT_TRUE(form->MainMenu1->Items(0)->Items(3)->Action()->text().isEmpty());  // a line only
    EXPECT_EQ(form->MainMenu1->Count(), 5);
    EXPECT_EQ(form->MainMenu1->Items(3)->Items(0)->Count(), 10);
    // Each settings submenu has plain items and one mark, on the chosen one: no empty boxes.
    for (int submenu = 0; submenu < 3; ++submenu) {
        const MenuItem* list = form->MainMenu1->Items(3)->Items(submenu);
        for (int i = 0; i < list->Count(); ++i) {
            EXPECT_EQ(list->Items(i)->Action()->isCheckable(), i == 0) << submenu << " " << i;
            EXPECT_EQ(list->Items(i)->Action()->isChecked(), i == 0) << submenu << " " << i;
        }
    }
}

// Timer2 builds the palette and starts the renderer; the drawing of 200 rows completes in
// 202 ticks, with the busy crosshair until then and the plain one afterwards.
TEST_F(Startup, FirstPictureIsTheDefaultView) {
    StartRenderer();
    EXPECT_FALSE(form->Timer2->Enabled());
    EXPECT_TRUE(form->Timer1->Enabled());
    ASSERT_NE(form->Pal, nullptr);

    form->Timer1Timer();
    EXPECT_EQ(ImageCursor(), 2);
    EXPECT_EQ(TickToCompletion() + 1, 202);
    EXPECT_EQ(ImageCursor(), 1);
    EXPECT_FALSE(form->Timer1->Enabled());

    // Every pixel's colour follows from its escape count, the thinning and the palette.
    const QImage& picture = form->Image1->Picture();
    const Extended dot = form->Dot;
    Extended py = -1.5L;
    for (int y = 0; y < 200; ++y, py = dot + py) {
        Extended px = -2.0L;
        for (int x = 0; x < 200; ++x, px = dot + px) {
            const ColourValue colour = ColourOfCount(EscapeCount(px, py, 256), 256, 1);
            QRgb expected = qRgb(0, 0, 0);
            if (colour != kBlack) {
                const PaletteEntry& e = kFourColourTable[colour - kPaletteIndexFlag];
                expected = qRgb(e.red, e.green, e.blue);
            }
            ASSERT_EQ(picture.pixel(x, y), expected) << x << "," << y;
        }
    }
}

// A tick before the palette exists (a command within the first 100 ms) paints nothing and
// leaves the scan where it was.
TEST_F(Startup, TickBeforeThePaletteWaits) {
    const QImage before = form->Image1->Picture().copy();
    form->Timer1->SetEnabled(true);
    form->Timer1Timer();
    EXPECT_EQ(form->ScanX, 0);
    EXPECT_EQ(form->ScanY, 0);
    EXPECT_EQ(form->Image1->Picture(), before);
    StartRenderer();
    form->Timer1Timer();
    EXPECT_EQ(form->ScanX, 200);
}

TEST_F(Startup, OnePaletteIsHeldHoweverOftenItIsBuilt) {
    const int before = LivePaletteCount();
    StartRenderer();
    form->Timer1Timer();  // the surface now has the palette selected
    PaletteHandle first = form->Pal;
    form->SetPal();
    EXPECT_NE(form->Pal, first);
    form->SetPal();
    EXPECT_EQ(LivePaletteCount(), before + 1);
    EXPECT_EQ(form->Image1->GetCanvas().Palette().Selected(), form->Pal);
}

// Stop in the pass at block size 8, then Start: that pass runs again from its top row, and
// the blocks of the coarser passes stay as they were painted.
TEST_F(Startup, StopAndStartMidPass) {
    form->FirstStep = 32;
    form->ResetScan();
    StartRenderer();
    while (!(form->Step == 8 && form->ScanY == 40)) form->Timer1Timer();

    form->Stop1Click();
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Step, 8);
    EXPECT_EQ(form->ScanY, 40);
    EXPECT_EQ(ImageCursor(), 2) << "Stop leaves the busy pointer until a later drawing is complete";

    std::vector<QRgb> coarse;
    for (int y = 0; y < 200; y += 16)
        for (int x = 0; x < 200; x += 16) coarse.push_back(form->Image1->Picture().pixel(x, y));

    form->Start1Click();
    EXPECT_TRUE(form->Timer1->Enabled());
    EXPECT_EQ(form->Step, 8);
    EXPECT_EQ(form->ScanX, 0);
    EXPECT_EQ(form->ScanY, 0);
    EXPECT_EQ(form->Px, form->Cx1);
    EXPECT_EQ(form->Py, form->Cy1);
    // The rest: pass 8 again (25 rows), then 50, 100 and 200 rows, two empty ticks each.
    EXPECT_EQ(TickToCompletion(), 27 + 52 + 102 + 202);

    size_t i = 0;
    for (int y = 0; y < 200; y += 16)
        for (int x = 0; x < 200; x += 16) EXPECT_EQ(form->Image1->Picture().pixel(x, y), coarse[i++]);
    EXPECT_EQ(ImageCursor(), 1);

    // Start after a complete drawing draws every pass again.
    form->Start1Click();
    EXPECT_EQ(form->Step, 32);
    EXPECT_EQ(TickToCompletion(), 407);
}

}  // namespace
