// The main window's settings: iteration limit, colour pattern and thinning. Each keeps one
// check mark in its submenu and the tool window's list in agreement with the value; none
// restarts or repaints the drawing.
#include "app/unit1.h"
#include "colour/settings_table.h"
#include "tools/unit2.h"

namespace {

constexpr int kColourMenu = 3;

// Selects the list item (which raises no change handler) and moves the check mark.
void MarkChoice(QComboBox* list, MenuItem* submenu, int index) {
    list->setCurrentIndex(index);
    for (int i = 0; i < submenu->Count(); ++i) submenu->Items(i)->SetChecked(false);
    submenu->Items(index)->SetChecked(true);
}

// How many of the first items are the mode's choices: those after them are the other mode's
// or the entry of a limit that is none of the choices.
int ItemsThatAreChoices(const MenuItem* submenu, const SettingChoices& choices) {
    int n = 0;
    while (n < submenu->Count() && n < choices.Count() &&
           submenu->Items(n)->Caption() == QString::fromStdString(choices.Label(n)))
        ++n;
    return n;
}

// Takes the items from this position on out of the submenu and the list.
void RemoveItemsFrom(MenuItem* submenu, QComboBox* list, int position) {
    submenu->RemoveItemsFrom(position);
    while (list->count() > position) list->removeItem(list->count() - 1);
}

// The largest choice at most the limit (the first if none is).
int ChoiceAtMost(const SettingChoices& choices, int32_t limit) {
    int index = 0;
    for (int i = 0; i < choices.Count(); ++i)
        if (choices.Value(i) <= limit) index = i;
    return index;
}

// The text of the "Auto" item of deep zoom in the menu and the list: with the limit chosen,
// if any ("Auto (262144)"). The list is fitted to it only when it changes: a tick calls this.
void ShowAutoItem(MenuItem* submenu, TForm2* tools, std::optional<int32_t> chosen) {
    const QString label = QString::fromStdString(kDeepIterationChoices.Label(kAutoIterationChoice));
    const QString text = chosen ? label + QStringLiteral(" (%1)").arg(*chosen) : label;
    if (submenu->Items(kAutoIterationChoice)->Caption() == text) return;
    submenu->Items(kAutoIterationChoice)->Action()->setText(text);
    tools->ComboBox1->setItemText(kAutoIterationChoice, text);
    tools->FitIterationList(true);
}

}  // namespace

void TForm1::SeidoSet(int32_t Index) {
    const SettingChoices& choices = IterationChoices(Deep.has_value());
    if (Index >= choices.Count()) return;  // the entry of the limit in use: it stays
    MenuItem* submenu = MainMenu1->Items(kColourMenu)->Items(0);
    RemoveItemsFrom(submenu, Form2->ComboBox1, choices.Count());  // a choice replaces any other limit
    MarkChoice(Form2->ComboBox1, submenu, Index);
    const bool autoChosen = Deep && Index == kAutoIterationChoice;
    if (autoChosen != AutoLimit) {
        AutoLimit = autoChosen;
        if (Deep) ShowAutoItem(submenu, Form2, std::nullopt);
        TakeAutoView();
    }
    if (!AutoLimit) MaxCount = choices.Value(Index);  // else the one chosen for the view, by the ticks
    Ahead->Discard();  // the rows ahead were counted to the old limit
}

void TForm1::SetAutoLimit() {
    if (Deep) SeidoSet(kAutoIterationChoice);
}

bool TForm1::TakeAutoLimit() {
    const std::optional<int32_t> chosen = Ahead->AutoLimit(AutoViewId, Image1->Width(), Image1->Height());
    if (!chosen) return false;
    MaxCount = *chosen;
    ShowAutoItem(MainMenu1->Items(kColourMenu)->Items(0), Form2, chosen);
    return true;
}

void TForm1::SetIterationLimit(int32_t limit) {
    const SettingChoices& choices = IterationChoices(Deep.has_value());
    if (const std::optional<int> index = choices.IndexOf(limit); index && limit != SettingChoices::kAutoChoiceValue) {
        SeidoSet(*index);
        return;
    }
    // The limit gets an entry of its own after the choices, checked and selected, so that the
    // menu and the list show the limit in use.
    MenuItem* submenu = MainMenu1->Items(kColourMenu)->Items(0);
    QComboBox* list = Form2->ComboBox1;
    if (AutoLimit) {  // a number given: no Auto any more
        AutoLimit = false;
        if (Deep) ShowAutoItem(submenu, Form2, std::nullopt);
        TakeAutoView();
    }
    RemoveItemsFrom(submenu, list, choices.Count());
    const QString text = QString::number(limit);
    submenu->AddItem(text)->OnClick = [] {};  // the limit in use: choosing it changes nothing
    list->addItem(text);
    MarkChoice(list, submenu, choices.Count());
    Form2->FitIterationList(Deep.has_value());
    MaxCount = limit;
    Ahead->Discard();
}

void TForm1::ShowIterationChoices() {
    const SettingChoices& choices = IterationChoices(Deep.has_value());
    MenuItem* submenu = MainMenu1->Items(kColourMenu)->Items(0);
    QComboBox* list = Form2->ComboBox1;
    RemoveItemsFrom(submenu, list, ItemsThatAreChoices(submenu, choices));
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
    MarkChoice(Form2->ComboBox2, MainMenu1->Items(kColourMenu)->Items(1), Index);
    ColKind = Form2->ComboBox2->currentIndex();
    SetPal();
}

void TForm1::ThinSet(int32_t Index) {
    MarkChoice(Form2->ComboBox3, MainMenu1->Items(kColourMenu)->Items(2), Index);
    Thin = kThinChoices.Value(Index);
}
