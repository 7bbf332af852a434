// The main window's settings: iteration limit, colour pattern and thinning. Each keeps one
// check mark in its submenu and the tool window's list in agreement with the value; none
// restarts or repaints the drawing.
#include "app/unit1.h"
#include "colour/settings_table.h"
#include "tools/unit2.h"

namespace {

constexpr int kColourMenu = 3;

// Selects the list item (which raises no change handler) and moves the check mark; index -1
// selects none and takes every mark away.
void MarkChoice(QComboBox* list, MenuItem* submenu, int index, const SettingChoices& choices) {
    list->setCurrentIndex(index);
    for (int i = 0; i < choices.Count(); ++i) submenu->Items(i)->SetChecked(false);
    if (index >= 0) submenu->Items(index)->SetChecked(true);
}

// The largest choice at most the limit (the first if none is).
int ChoiceAtMost(const SettingChoices& choices, int32_t limit) {
    int index = 0;
    for (int i = 0; i < choices.Count(); ++i)
        if (choices.Value(i) <= limit) index = i;
    return index;
}

}  // namespace

void TForm1::SeidoSet(int32_t Index) {
    const SettingChoices& choices = IterationChoices(Deep.has_value());
    MarkChoice(Form2->ComboBox1, MainMenu1->Items(kColourMenu)->Items(0), Index, choices);
    MaxCount = choices.Value(Index);
    Ahead->Discard();  // the rows ahead were counted to the old limit
}

void TForm1::SetIterationLimit(int32_t limit) {
    const SettingChoices& choices = IterationChoices(Deep.has_value());
    if (const std::optional<int> index = choices.IndexOf(limit)) {
        SeidoSet(*index);
        return;
    }
    MarkChoice(Form2->ComboBox1, MainMenu1->Items(kColourMenu)->Items(0), -1, choices);
    MaxCount = limit;
    Ahead->Discard();
}

void TForm1::ShowIterationChoices() {
    const SettingChoices& choices = IterationChoices(Deep.has_value());
    MenuItem* submenu = MainMenu1->Items(kColourMenu)->Items(0);
    QComboBox* list = Form2->ComboBox1;
    submenu->RemoveItemsFrom(choices.Count());
    while (list->count() > choices.Count()) list->removeItem(list->count() - 1);
    for (int i = submenu->Count(); i < choices.Count(); ++i) {
        MenuItem* item = submenu->AddItem(QString::fromStdString(choices.Label(i)));
        item->SetChecked(false);
        item->OnClick = [this, i] { SeidoSet(i); };
        list->addItem(QString::fromStdString(choices.Label(i)));
    }
    Form2->FitIterationList(Deep.has_value());
    // Normal mode holds only its own choices.
    SetIterationLimit(Deep ? MaxCount : choices.Value(ChoiceAtMost(choices, MaxCount)));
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
