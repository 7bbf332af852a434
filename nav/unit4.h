#pragma once
// The point input dialog: the view's left edge, top edge and width as typed numbers.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

class TForm4 : public QDialog {
    Q_OBJECT
public:
    explicit TForm4(QWidget* owner);

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    void FormCreate();
    void Button1Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
