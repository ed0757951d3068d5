// The film editor's three pages as row tables on the shared parameter grid: "Deposit" (the
// control loop and deposition control), "Pre/Post" (source power steps before and after the
// deposit) and "Sensors" (each crystal's failure action, position and backup).
#include "editors/grid/GridPage.h"
#include "editors/grid/ParamGrid.h"
#include "editors/process/frmFilm.h"
#include "editors/setup/EditRows.h"
#include "params/ParamColumns.h"
#include "support/ErrHandler.h"

#include <QFontMetrics>
#include <QSignalBlocker>

#include <cmath>

namespace {

using F = FilmRecord;

QStringList Numbers(int last) {
    QStringList items;
    for (int i = 1; i <= last; ++i) items << QString::number(i);
    return items;
}

// Each row's caption, show format, typed range, message, zero text and tool tip are the member's
// editor row in the parameter catalogue; the lists' items are the editor's own.
template <typename T>
const EditRow& editRow(T F::*member) {
    return FilmColumns().rowOf(member)->edit;
}

template <typename T>
PageRow numberRow(const std::function<F&()>& film, T F::*member) {
    const EditRow& e = editRow(member);
    return {RowCaption(e), RowNumberRule(Member(film, member), e)};
}

template <typename T>
PageRow timeRow(const std::function<F&()>& film, T F::*member) {
    const EditRow& e = editRow(member);
    return {RowCaption(e), RowTimeRule(Member(film, member), e)};
}

template <typename T>
PageRow listRow(const std::function<F&()>& film, T F::*member, const QStringList& items) {
    const EditRow& e = editRow(member);
    return {RowCaption(e), RowListRule(Member(film, member), e, items)};
}

// The width rule of every page: the caption column takes 55 % and fits "Stability Single" and the
// page's longest caption, the value column takes 45 % and fits "HaltLast 0:00:00", each with three
// average characters spare, measured in the grid's own fonts.
PageLayout FilmPage(const ParamGrid* grid, const QString& corner) {
    const QFontMetrics values(grid->font());
    PageLayout layout;
    layout.corner = corner;
    layout.captionPercent = 55;
    layout.captionAtLeast = QStringLiteral("Stability Single");
    layout.valueWidth = values.horizontalAdvance(QStringLiteral("HaltLast 0:00:00"));
    layout.pad = 3 * values.averageCharWidth();
    return layout;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Deposit

void frmFilm::InitGridFilm() {
    Traced(QStringLiteral("frmFilm_InitGridFilm"), [&](int32_t& line) {
        line = 1;
        {
            const QSignalBlocker block(cboFilms);
            cboFilms->clear();
            for (int n = 1; n <= NUM_FILMS; ++n) cboFilms->addItem(FilmList[static_cast<size_t>(n)].Name.str());
            // No selection yet: the opening's selection is a change and raises the click.
            cboFilms->setCurrentIndex(-1);
        }
        line = 2;
        backup_ = std::make_unique<FilmTable>(FilmList);
        line = 3;
        {
            const QSignalBlocker block(cboMaterials);
            cboMaterials->clear();
            for (int m = 1; m <= NUM_MATERIALS; ++m)
                cboMaterials->addItem(MaterialList[static_cast<size_t>(m)].Name.str());
            cboMaterials->setCurrentIndex(-1);
        }
        line = 4;
        const std::function<F&()> film = [this]() -> F& { return shown(); };
        // Pockets count from 0 and show from 1, a pocket beyond the list's 16 too.
        PageRow pocket = listRow(film, &F::Pocket, Numbers(16));
        pocket.rule.unlistedText = [](double v) { return CellNumberText(v + 1, kPlainNumber); };
        // Shown as "h:mm:ss" like the other times, never edited: it passes through unchanged.
        const PageRow controlDelay{QString(), TimeRule(Member(film, &F::Control_Delay), QString())};

        std::vector<PageRow> rows = {
            numberRow(film, &F::Pterm),
            numberRow(film, &F::Iterm),
            numberRow(film, &F::Dterm),
            numberRow(film, &F::Tooling),
            pocket,
            numberRow(film, &F::Quality_Dev),
            numberRow(film, &F::Quality_Cts),
            numberRow(film, &F::Stability_Single),
            numberRow(film, &F::Stability_Total),
            timeRow(film, &F::Shutter_Delay),
            numberRow(film, &F::Capture),
            controlDelay,
            listRow(film, &F::Control_Error, {QStringLiteral("Ignore"), QStringLiteral("Stop"), QStringLiteral("Hold")}),
            numberRow(film, &F::Control_Error_Percent),
            listRow(film, &F::Sampling, {QStringLiteral("Cont."), QStringLiteral("Acc."), QStringLiteral("Time")}),
            numberRow(film, &F::Sample_Accuracy),
            timeRow(film, &F::Sample_Time),
            timeRow(film, &F::Sample_Hold),
        };
        SetUpPage(grdFilm, FilmPage(grdFilm, QStringLiteral("Deposit")), std::move(rows));
    });
}

void frmFilm::LoadGridFilm() {
    Traced(QStringLiteral("frmFilm_LoadGridFilm"), [&](int32_t& line) {
        line = 1;
        const int i = filmNum_ - 1;
        // Selecting another entry runs the film list's click, which reloads every page first.
        if (cboFilms->currentIndex() != i) cboFilms->setCurrentIndex(i);
        {
            const QSignalBlocker block(cboFilms);
            cboFilms->setItemText(i, shown().Name.str());
            cboFilms->setEditText(shown().Name.str());
        }
        typed_ = false;
        line = 2;
        const int m = shown().Material_Index;
        const int want = IsMaterialNum(m) ? m - 1 : 0;
        if (cboMaterials->currentIndex() != want) cboMaterials->setCurrentIndex(want);
        // A material number outside 1..100 is shown as material 1: the film then holds 1 too,
        // also when that entry was already selected for the film shown before.
        else if (!IsMaterialNum(m)) cboMaterials_Click();
        line = 3;
        LoadPage(grdFilm);
    });
}

// ---------------------------------------------------------------------------------------------
// Pre/Post

void frmFilm::InitGridA3() {
    Traced(QStringLiteral("frmFilm_InitGridA3"), [&](int32_t&) {
        const std::function<F&()> film = [this]() -> F& { return shown(); };
        // Steps 3 and 4 and feeds 2 and 3 are kept in the record but not offered: their rows
        // are there, loaded like their visible twins (the twin's row without caption or tool
        // tip), and take no space.
        auto hiddenPower = [&](double F::*m, double F::*twin) {
            EditRow e = editRow(twin);
            e.caption = nullptr;
            e.tip = nullptr;
            return PageRow{QString(), RowNumberRule(Member(film, m), e)};
        };
        auto hiddenTime = [&](double F::*m) { return PageRow{QString(), TimeRule(Member(film, m), QString())}; };
        std::vector<PageRow> rows = {
            numberRow(film, &F::Ramp1_Power),
            timeRow(film, &F::Ramp1_Time),
            timeRow(film, &F::Soak1_Time),
            numberRow(film, &F::Ramp2_Power),
            timeRow(film, &F::Ramp2_Time),
            timeRow(film, &F::Soak2_Time),
            hiddenPower(&F::Ramp3_Power, &F::Ramp1_Power),
            hiddenTime(&F::Ramp3_Time),
            hiddenTime(&F::Soak3_Time),
            hiddenPower(&F::Ramp4_Power, &F::Ramp1_Power),
            hiddenTime(&F::Ramp4_Time),
            hiddenTime(&F::Soak4_Time),
            numberRow(film, &F::Feed_Power),
            timeRow(film, &F::Feed_Ramp),
            timeRow(film, &F::Feed_Time),
            hiddenPower(&F::Feed2_Power, &F::Feed_Power),
            hiddenTime(&F::Feed2_Ramp),
            hiddenTime(&F::Feed2_Time),
            hiddenPower(&F::Feed3_Power, &F::Feed_Power),
            hiddenTime(&F::Feed3_Ramp),
            hiddenTime(&F::Feed3_Time),
            numberRow(film, &F::Idle_Power),
            timeRow(film, &F::Idle_Ramp_Time),
        };
        SetUpPage(grdA3, FilmPage(grdA3, QStringLiteral("Pre/Post")), std::move(rows));
    });
}

void frmFilm::LoadGridA3() {
    Traced(QStringLiteral("frmFilm_LoadGridA3"), [&](int32_t&) { LoadPage(grdA3); });
}

// ---------------------------------------------------------------------------------------------
// Sensors

void frmFilm::InitGridA5() {
    Traced(QStringLiteral("frmFilm_InitGridA5"), [&](int32_t&) {
        const std::function<F&()> film = [this]() -> F& { return shown(); };
        const QStringList actions = {QStringLiteral("Halt"),   QStringLiteral("HaltLast"), QStringLiteral("Time Pwr"),
                                     QStringLiteral("NextXtal"), QStringLiteral("Switch"), QStringLiteral("Backup")};
        // The number lists store the number picked and show the stored number, also one that is
        // not in the list (0 in a film never filled).
        auto number = [&](int16_t F::*m, int last) {
            PageRow row = listRow(film, m, Numbers(last));
            row.rule.valueOf = [](int, const QString& item) { return item.toDouble(); };
            row.rule.positionOf = [last](double v) {
                return v >= 1 && v <= last && v == std::floor(v) ? static_cast<int>(v) - 1 : -1;
            };
            return row;
        };
        int16_t F::*const fail[4] = {&F::Sens1_Fail, &F::Sens2_Fail, &F::Sens3_Fail, &F::Sens4_Fail};
        int16_t F::*const pos[4] = {&F::Sens1_Pos, &F::Sens2_Pos, &F::Sens3_Pos, &F::Sens4_Pos};
        int16_t F::*const back[4] = {&F::Sens1_Back, &F::Sens2_Back, &F::Sens3_Back, &F::Sens4_Back};
        int16_t F::*const bkPos[4] = {&F::Sens1_BkPos, &F::Sens2_BkPos, &F::Sens3_BkPos, &F::Sens4_BkPos};
        std::vector<PageRow> rows;
        for (int s = 0; s < 4; ++s) {
            rows.push_back(listRow(film, fail[s], actions));
            rows.push_back(number(pos[s], 16));
            rows.push_back(number(back[s], 4));
            rows.push_back(number(bkPos[s], 16));
        }
        SetUpPage(grdA5, FilmPage(grdA5, QStringLiteral("Sensors")), std::move(rows));
    });
}

void frmFilm::LoadGridA5() {
    Traced(QStringLiteral("frmFilm_LoadGridA5"), [&](int32_t&) { LoadPage(grdA5); });
}
