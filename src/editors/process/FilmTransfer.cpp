#include "editors/process/FilmTransfer.h"

#include "editors/setup/TransferBatch.h"
#include "link/CmdCommon.h"
#include "link/CmdFilm.h"
#include "link/Comm.h"
#include "params/Model.h"
#include "params/ParamChecks.h"
#include "platform/MsgBox.h"
#include "support/MainWindowHooks.h"

#include <QCoreApplication>

namespace {

QString N(int n) { return QString::number(n); }

// The progress window steps out of the way of an upload error box and comes back after it.
void HideProgress() { Splash().hide(); }

void StartProgress(const QString& caption) {
    ProgressWindow& sp = Splash();
    sp.setCaption(caption);
    sp.setValue(0);
    sp.show();
    QCoreApplication::processEvents();
}

void FilmDone(const QString& action, int i) {
    ProgressWindow& sp = Splash();
    sp.setLabel1(action + N(i) + QStringLiteral(":"));
    sp.setLabel2(FilmList[static_cast<size_t>(i)].Name.str());
    sp.setValue(i * 100 / NUM_FILMS);
    QCoreApplication::processEvents();
}

// What a dropped link left undone of the loop, from film `from` on.
QString NotDone(bool upload, int from) {
    const QString films = from < NUM_FILMS ? QStringLiteral("Films %1 to %2").arg(from).arg(NUM_FILMS) : QStringLiteral("Film %1").arg(from);
    return (upload ? QStringLiteral("Not read: ") : QStringLiteral("Not written: ")) + films + QLatin1Char('.');
}

}  // namespace

// An error box names its cause by the code the read or write returned, not by the link's last
// status: a good frame without data, or a value refused before anything was sent, leaves that
// status at 0, whose text is empty.

int16_t UploadFilm(int n) {
    if (!IsFilmNum(n)) return 0;
    const int16_t status = ReadFilm(n, 0);
    if (status == 0) return 0;
    MsgBox(QStringLiteral("Film ") + N(n) + QStringLiteral(" Upload Error: ") + Comm_ErrorText(status) + Cmd_ReadFaultLine(),
           vbOKOnly);
    return status;
}

int16_t DownloadFilm(int n) {
    if (!IsFilmNum(n)) return 0;
    ParamFindings refused;
    CheckRecord(refused, FilmList[n], n);
    if (!DownloadFindingsAccepted(refused)) return kFilmValuesRefused;
    const int16_t status = WriteFilm(n, 0);
    if (status == 0) return 0;
    MsgBox(QStringLiteral("Film ") + N(n) + QStringLiteral(" Download Error ") + Comm_ErrorText(status), vbOKOnly);
    return status;
}

int16_t UploadAllFilms() {
    StartProgress(QStringLiteral("Read Films"));
    // The batch brackets' own replies do not stop the films.
    TransferBatch batch;
    int16_t last = 0;
    for (int i = 1; i <= NUM_FILMS; ++i) {
        const int16_t status = ReadFilm(i, 0);
        if (status == 0) {
            FilmDone(QStringLiteral("Upload Film "), i);
            continue;
        }
        last = status;
        HideProgress();
        const QString text = QStringLiteral("Film ") + N(i) + QStringLiteral(" Upload Error: ") + Comm_ErrorText(status) +
                             Cmd_ReadFaultLine();
        // The link dropped: this film's box is the loop's one message.
        if (batch.stopsAt(text, NotDone(true, i))) break;
        if (MsgBox(text, vbOKCancel) == vbCancel) break;
        Splash().show();
    }
    batch.close();
    Splash().unload();
    return last;
}

int16_t DownloadAllFilms() {
    ParamFindings refused;
    for (int i = 1; i <= NUM_FILMS; ++i) CheckRecord(refused, FilmList[i], i);
    if (!DownloadFindingsAccepted(refused)) return kFilmValuesRefused;
    StartProgress(QStringLiteral("Write Films"));
    TransferBatch batch;
    int16_t last = 0;
    for (int i = 1; i <= NUM_FILMS; ++i) {
        const int16_t status = WriteFilm(i, 0);
        if (status == 0) {
            FilmDone(QStringLiteral("Download Film "), i);
            continue;
        }
        last = status;
        // The progress window stays up behind this box.
        const QString text = QStringLiteral("Film ") + N(i) + QStringLiteral(" Download Error: ") + Comm_ErrorText(status);
        // The link dropped: this film's box is the loop's one message.
        if (batch.stopsAt(text, NotDone(false, i))) break;
        if (MsgBox(text, vbOKCancel) == vbCancel) break;
    }
    batch.close();
    Splash().unload();
    return last;
}
