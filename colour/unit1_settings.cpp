// The main window's settings: iteration limit, colour pattern and thinning. Each keeps one
// check mark in its submenu and the tool window's list in agreement with the value; none
// restarts or repaints the drawing.
#include "app/unit1.h"
#include "colour/settings_table.h"
#include "tools/unit2.h"

namespace {

constexpr int kColourMenu = 3;

// Selects the list item (which raises no change handler) and moves the check mark.
void MarkChoice(QComboBox* list, MenuItem* submenu, int index, const SettingChoices& choices) {
    list->setCurrentIndex(index);
    for (int i = 0; i < choices.Count(); ++i) submenu->Items(i)->SetChecked(false);
    submenu->Items(index)->SetChecked(true);
}

}  // namespace

void TForm1::SeidoSet(int32_t Index) {
    MarkChoice(Form2->ComboBox1, MainMenu1->Items(kColourMenu)->Items(0), Index, kIterationChoices);
    MaxCount = kIterationChoices.Value(Index);
    Ahead->Discard();  // the rows ahead were counted to the old limit
}

void TForm1::ColSet(int32_t Index) {
    MarkChoice(Form2->ComboBox2, MainMenu1->Items(kColourMenu)->Items(1), Index, kPatternChoices);
    ColKind = Form2->ComboBox2->currentIndex();
    SetPal();
}

void TForm1::ThinSet(int32_t Index) {
    MarkChoice(Form2->ComboBox3, MainMenu1->Items(kColourMenu)->Items(2), Index, kThinChoices);
    Thin = kThinChoices.Value(Index);
}
