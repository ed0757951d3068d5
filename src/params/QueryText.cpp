#include "params/QueryText.h"

#include <QVector>

namespace {

struct Token {
    enum Kind { Word, Punct, String } kind;
    QString text;
};

// Splits a query text into words (plain or bracketed names), the punctuation the accepted forms
// use and one quoted file name. False for any other character.
bool tokenize(const QString& sql, QVector<Token>& out) {
    int i = 0;
    const int n = static_cast<int>(sql.size());
    auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c.isLetter() || c == QLatin1Char('_')) {
            int j = i;
            while (j < n && isWordChar(sql[j])) ++j;
            out.push_back({Token::Word, sql.mid(i, j - i)});
            i = j;
        } else if (c == QLatin1Char('[')) {
            int j = i + 1;
            while (j < n && (isWordChar(sql[j]) || sql[j] == QLatin1Char(' '))) ++j;
            if (j >= n || sql[j] != QLatin1Char(']') || j == i + 1) return false;
            out.push_back({Token::Word, sql.mid(i + 1, j - i - 1)});
            i = j + 1;
        } else if (c == QLatin1Char(';') || c == QLatin1Char('*') || c == QLatin1Char('=')) {
            out.push_back({Token::Punct, QString(c)});
            ++i;
        } else if (c == QLatin1Char('\'')) {
            QString text;
            int j = i + 1;
            for (;;) {
                if (j >= n) return false;
                if (sql[j] == QLatin1Char('\'')) {
                    if (j + 1 < n && sql[j + 1] == QLatin1Char('\'')) {
                        text += QLatin1Char('\'');
                        j += 2;
                        continue;
                    }
                    break;
                }
                text += sql[j++];
            }
            out.push_back({Token::String, text});
            i = j + 1;
        } else {
            return false;
        }
    }
    return true;
}

bool isKeyword(const Token& t, const char* word) {
    return t.kind == Token::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}
bool isPunct(const Token& t, char c) { return t.kind == Token::Punct && t.text == QLatin1Char(c); }

// Drops one trailing ";".
void dropTrailingSemicolon(QVector<Token>& t) {
    if (!t.isEmpty() && isPunct(t.back(), ';')) t.pop_back();
}

}  // namespace

QString DbQueryTableName() { return QStringLiteral("KdxQueries"); }
QString DbPropertyTableName() { return QStringLiteral("KdxProperties"); }

bool IsEngineTable(const QString& name) {
    return name.startsWith(QLatin1String("sqlite_"), Qt::CaseInsensitive) ||
           name.compare(DbQueryTableName(), Qt::CaseInsensitive) == 0 ||
           name.compare(DbPropertyTableName(), Qt::CaseInsensitive) == 0;
}

// The upgrade's action query: INSERT INTO t SELECT * FROM t IN 'file'.
bool ParseInsertIn(const QString& sql, QString& table, QString& file) {
    QVector<Token> t;
    if (!tokenize(sql, t)) return false;
    dropTrailingSemicolon(t);
    if (t.size() != 9) return false;
    if (!isKeyword(t[0], "INSERT") || !isKeyword(t[1], "INTO") || t[2].kind != Token::Word ||
        !isKeyword(t[3], "SELECT") || !isPunct(t[4], '*') || !isKeyword(t[5], "FROM") ||
        t[6].kind != Token::Word || !isKeyword(t[7], "IN") || t[8].kind != Token::String)
        return false;
    if (t[2].text.compare(t[6].text, Qt::CaseInsensitive) != 0) return false;
    if (t[8].text.isEmpty() || IsEngineTable(t[2].text)) return false;
    table = t[2].text;
    file = t[8].text;
    return true;
}

bool ParseStoredQuery(const QString& sql, QString& table, QString& keyColumn, QString& paramName) {
    QVector<Token> t;
    if (!tokenize(sql, t)) return false;
    dropTrailingSemicolon(t);
    // SELECT * FROM table
    if (t.size() == 4 && isKeyword(t[0], "SELECT") && isPunct(t[1], '*') && isKeyword(t[2], "FROM") &&
        t[3].kind == Token::Word && !IsEngineTable(t[3].text)) {
        table = t[3].text;
        keyColumn.clear();
        paramName.clear();
        return true;
    }
    // PARAMETERS p Integer;SELECT * FROM table WHERE key=p
    if (t.size() == 12 && isKeyword(t[0], "PARAMETERS") && t[1].kind == Token::Word && isKeyword(t[2], "Integer") &&
        isPunct(t[3], ';') && isKeyword(t[4], "SELECT") && isPunct(t[5], '*') && isKeyword(t[6], "FROM") &&
        t[7].kind == Token::Word && isKeyword(t[8], "WHERE") && t[9].kind == Token::Word && isPunct(t[10], '=') &&
        t[11].kind == Token::Word && t[11].text.compare(t[1].text, Qt::CaseInsensitive) == 0 &&
        !IsEngineTable(t[7].text)) {
        paramName = t[1].text;
        table = t[7].text;
        keyColumn = t[9].text;
        return true;
    }
    return false;
}
