/*
 * Reads a file once, in the constructor, and shows it in a window that deletes itself on closing.
 * The bytes are checked for zeros and decoded, and isText then decides between the text and a
 * fixed notice. The folder button works through the function the caller passed in.
 */
#include "ui/DocumentWindow.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringDecoder>
#include <QVBoxLayout>

#include "core/Cp1251.h"

namespace {
// Reports are Windows-1251; a UTF-8 text is shown as such; anything holding zero bytes is no
// text at all. Large files are shown up to their first 8 MB.
QString ReadableText(const QString& path, bool& isText) {
  QFile file(path);
  // Stays false both for a file that cannot be opened and for one with zero bytes, so both end in
  // the same notice.
  isText = false;
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QByteArray bytes = file.read(8 << 20);
  if (bytes.contains('\0')) return {};
  isText = true;
  // Windows-1251 Cyrillic is rarely valid UTF-8, so a decoding error selects the fallback; plain
  // ASCII reads the same either way. The decoder keeps state, so a character cut in half at the 8
  // MB limit is held back and not counted as an error.
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString asUtf8 = utf8.decode(bytes);
  return utf8.hasError() ? FromCp1251(bytes) : asUtf8;
}
}  // namespace

TDocumentWindow::TDocumentWindow(const QString& path,
                                 std::function<bool(const QString&)> openFolder, QWidget* parent)
    : QDialog(parent, Qt::Window), m_path(QFileInfo(path).absoluteFilePath()) {
  setObjectName(QStringLiteral("DocumentWindow"));
  // The window must therefore be created with new, and a pointer to it is good only until it
  // closes.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QFileInfo(path).fileName());
  auto* where = new QLabel(QStringLiteral("Файл: ") + QDir::toNativeSeparators(m_path), this);
  where->setObjectName(QStringLiteral("DocumentPath"));
  where->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  where->setWordWrap(true);
  m_text = new QPlainTextEdit(this);
  m_text->setObjectName(QStringLiteral("DocumentText"));
  m_text->setReadOnly(true);
  m_text->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  bool isText = false;
  const QString text = ReadableText(m_path, isText);
  m_text->setPlainText(
      isText ? text
             : QStringLiteral("Нет программы, которая открывает файлы этого типа. Откройте "
                              "его папку и выберите программу сами."));
  m_openFolder = new QPushButton(QStringLiteral("Открыть &папку"), this);
  m_openFolder->setObjectName(QStringLiteral("OpenFolderButton"));
  m_openFolder->setAutoDefault(false);
  // The lambda keeps its own function object; with an empty one the button does nothing.
  connect(m_openFolder, &QPushButton::clicked, this, [this, openFolder = std::move(openFolder)] {
    if (openFolder) openFolder(QFileInfo(m_path).absolutePath());
  });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("&Закрыть"));
  buttons->addButton(m_openFolder, QDialogButtonBox::ActionRole);
  // The Close button has the reject role, so its click arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(where);
  layout->addWidget(m_text, 1);
  layout->addWidget(buttons);
  resize(760, 520);
}

QString TDocumentWindow::Text() const { return m_text->toPlainText(); }
