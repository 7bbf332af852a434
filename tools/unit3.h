#pragma once
// The About dialog: name, version, icon, credit and contact lines, and a button that opens
// the home page.
#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include "platform/controls.h"

// The maker's home page; set when the program is built.
extern const char* const HomePageUrl;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    explicit TForm3(QWidget* owner);

    Panel* Panel1 = nullptr;
    QLabel* Image1 = nullptr;
    Panel* Panel2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;

    void Button2Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
