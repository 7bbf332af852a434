#include "platform/menu.h"

#include "platform/error_box.h"

MenuItem::MenuItem(QMenuBar* bar) : bar_(bar) {}

QWidget* MenuItem::Container() const {
    return bar_ != nullptr ? static_cast<QWidget*>(bar_) : static_cast<QWidget*>(menu_);
}

MenuItem* MenuItem::AddSubmenu(const QString& caption) {
    auto* menu = new QMenu(caption, Container());
    if (bar_ != nullptr) {
        bar_->addMenu(menu);
    } else {
        menu_->addMenu(menu);
    }
    items_.push_back(std::unique_ptr<MenuItem>(new MenuItem(menu->menuAction(), menu)));
    return items_.back().get();
}

MenuItem* MenuItem::AddItem(const QString& caption, const QKeySequence& shortcut,
                            const QString& hint) {
    const bool separator = caption == QStringLiteral("-");
    auto* action = new QAction(separator ? QString() : caption, Container());
    action->setSeparator(separator);  // a line, without the caption beside it
    action->setShortcut(shortcut);
    // The shortcuts work from every window of the program, the tool window too, but not
    // while a modal dialog is open: the toolkit blocks them then.
    action->setShortcutContext(Qt::ApplicationShortcut);
    action->setStatusTip(hint);
    Container()->addAction(action);
    auto* item = new MenuItem(action, nullptr);
    items_.push_back(std::unique_ptr<MenuItem>(item));
    QObject::connect(action, &QAction::triggered, action, [item] {
        item->action_->setChecked(item->checked_);  // the mark is the program's to set
        item->Click();
    });
    return item;
}

void MenuItem::RemoveItemsFrom(int position) {
    while (Count() > position) {
        delete items_.back()->action_;  // leaves the menu with it; its handler goes too
        items_.pop_back();
    }
}

QString MenuItem::Caption() const {
    if (action_ == nullptr) return {};
    return action_->isSeparator() ? QStringLiteral("-") : action_->text();
}
QKeySequence MenuItem::ShortCut() const { return action_ ? action_->shortcut() : QKeySequence(); }
QString MenuItem::Hint() const { return action_ ? action_->statusTip() : QString(); }

void MenuItem::SetChecked(bool checked) {
    checked_ = checked;
    if (action_ == nullptr) return;
    // Only the chosen item shows a mark; the others are plain items, with no empty box.
    action_->setCheckable(checked);
    action_->setChecked(checked);
}

void MenuItem::Click() const {
    if (OnClick) RunHandler(OnClick);
}
