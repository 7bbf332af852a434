#pragma once
// Menu items reached by their position in their parent, each with a check mark that only the
// program sets: choosing an item runs its handler and leaves the mark as it was.
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class MenuItem {
public:
    // The main menu itself: a bar whose items are the submenus.
    explicit MenuItem(QMenuBar* bar);

    // A submenu (at the end of this item's list).
    MenuItem* AddSubmenu(const QString& caption);
    // A plain item with an optional shortcut and hint; "-" makes a separator.
    MenuItem* AddItem(const QString& caption, const QKeySequence& shortcut = {},
                      const QString& hint = {});

    // Takes the plain items from this position on out of the list and the menu.
    void RemoveItemsFrom(int position);

    MenuItem* Items(int position) const { return items_.at(position).get(); }
    int Count() const { return static_cast<int>(items_.size()); }

    QString Caption() const;
    QKeySequence ShortCut() const;
    QString Hint() const;
    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    bool Enabled() const { return action_ == nullptr || action_->isEnabled(); }
    void SetEnabled(bool enabled) {
        if (action_ != nullptr) action_->setEnabled(enabled);
    }

    // Runs the handler as if the user had chosen the item.
    void Click() const;
    std::function<void()> OnClick;

    QAction* Action() const { return action_; }

private:
    MenuItem(QAction* action, QMenu* menu) : action_(action), menu_(menu) {}
    QWidget* Container() const;

    QAction* action_ = nullptr;
    QMenu* menu_ = nullptr;
    QMenuBar* bar_ = nullptr;
    bool checked_ = false;
    std::vector<std::unique_ptr<MenuItem>> items_;
};
