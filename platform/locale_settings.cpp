#include "platform/locale_settings.h"

#include <QLocale>

namespace {
char separator = '.';
}

char DecimalSeparator() { return separator; }

void ReadDecimalSeparator() {
    const QString point = QLocale::system().decimalPoint();
    const bool plain = point.size() == 1 && point[0].unicode() > 0x20 && point[0].unicode() < 0x7F &&
                       !point[0].isDigit();
    separator = plain ? static_cast<char>(point[0].unicode()) : '.';
}

void SetDecimalSeparator(char s) { separator = s; }
