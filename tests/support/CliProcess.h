// SPDX-License-Identifier: Apache-2.0
#pragma once
// waypatch-cli as a child process, for the tests of the command and of the station: its output
// read as it comes, JSON Lines parsed (a line that is not a JSON object fails the test).

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>

#ifndef WAYPATCH_CLI
#error "WAYPATCH_CLI must name the command's executable"
#endif

inline QStringList Lines(const QByteArray& bytes) {
    QStringList lines = QString::fromUtf8(bytes).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Every line of a JSON Lines stream, parsed; a line that is not a JSON object fails the test.
inline QList<QJsonObject> JsonLines(const QStringList& lines) {
    QList<QJsonObject> objects;
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(doc.isObject()) << line.toStdString();
        objects << doc.object();
    }
    return objects;
}

inline QStringList Events(const QList<QJsonObject>& objects) {
    QStringList names;
    for (const QJsonObject& o : objects)
        names << o["event"].toString();
    return names;
}

// The command as a child process, in English; WAYPATCH_PORTS only when given.
class Cli {
public:
    explicit Cli(const QStringList& args, const std::optional<QString>& ports = std::nullopt,
                 const std::function<void()>& childSetup = {},
                 const std::function<void(QProcessEnvironment&)>& editEnvironment = {}) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("WAYPATCH_PORTS"));
        // English, whatever this machine's language: the tests give --lang for another.
        env.remove(QStringLiteral("LANGUAGE"));
        env.remove(QStringLiteral("LC_MESSAGES"));
        env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        if (editEnvironment)
            editEnvironment(env);
        if (ports)
            env.insert(QStringLiteral("WAYPATCH_PORTS"), *ports);
        process.setProcessEnvironment(env);
        if (childSetup)
            process.setChildProcessModifier(childSetup);
        process.start(QStringLiteral(WAYPATCH_CLI), args);
        process.waitForStarted(5000);
    }
    ~Cli() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Waits until a line of standard output satisfies `match`; false after `ms`.
    bool WaitForLine(const std::function<bool(const QString&)>& match, int ms) {
        const QDeadlineTimer deadline(ms);
        while (true) {
            out += process.readAllStandardOutput();
            for (const QString& line : Lines(out)) {
                if (match(line))
                    return true;
            }
            if (deadline.hasExpired() || process.state() == QProcess::NotRunning)
                return false;
            process.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(100, deadline.remainingTime()))));
        }
    }

    // The exit status; -1 when it did not end within `ms` or crashed.
    int Finish(int ms = 60000) {
        if (!process.waitForFinished(ms) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        out += process.readAllStandardOutput();
        err += process.readAllStandardError();
        return process.exitCode();
    }

    QProcess process;
    QByteArray out;
    QByteArray err;
};
