#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>

#include "core/Host.h"
#include "core/Result.h"
#include "reference/ReferenceData.h"

// The XML import over bytes already read: one record line per document of `content` appended
// to `records`, or an Error naming `path` (nothing appended then). ImportXmlFile reads the file
// and calls this.
Status ImportXmlContent(const ReferenceData& ref, Host& host, const QString& path,
                        const QByteArray& content, QList<QByteArray>& records);
// The same over an open device, read as the parser goes.
Status ImportXmlFrom(const ReferenceData& ref, Host& host, const QString& path, QIODevice& input,
                     QList<QByteArray>& records);
