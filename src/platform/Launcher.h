#pragma once
// Starting outside programs and opening documents. Programs are found on PATH and started with
// an argument list, never through a shell, so no argument can make anything else run.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// The process id of the started program, or 0 when it cannot be found or started.
qint64 StartProgram(const QString& program, const QStringList& arguments = {});

// Opens a document or URL with the desktop's handler; false when nothing can open it.
bool OpenDocument(const QUrl& url);

using OpenDocumentResponder = std::function<bool(const QUrl&)>;
OpenDocumentResponder SetOpenDocumentResponder(OpenDocumentResponder responder);
