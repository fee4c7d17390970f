#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <optional>

// The fixed Windows-1251 mapping. Every byte decodes to one character (the one unassigned
// byte 0x98 decodes to U+0098 so that no byte is ever lost); encoding refuses characters the
// code page cannot hold.

QString FromCp1251(QByteArrayView bytes);
// The bytes, or std::nullopt when some character has no Windows-1251 form.
std::optional<QByteArray> ToCp1251(QStringView text);
// For texts a report only shows, such as a file's path: the bytes, with "?" for a character
// the code page cannot hold. Never for texts that are stored or compared.
QByteArray ToCp1251ForDisplay(QStringView text);
// The program's own texts (UTF-8 literals such as report headings), which the code page holds,
// as the bytes a file carries. A character it cannot hold would become "?", as for display.
QByteArray Cp1251Text(const char* utf8);
QByteArray Cp1251Text(QStringView text);
// The byte of one character, or std::nullopt.
std::optional<char> ToCp1251Char(QChar c);
bool IsCp1251Representable(QChar c);
// Position of the first character without a Windows-1251 form, or -1.
qsizetype FirstNonCp1251(QStringView text);

// Case conversion by the Windows-1251 case rules (Latin and Cyrillic, Ё, Ў, І and the other
// letters of the code page), byte for byte.
char Cp1251Lower(char c);
char Cp1251Upper(char c);
QByteArray Cp1251Lower(QByteArrayView text);
QByteArray Cp1251Upper(QByteArrayView text);
