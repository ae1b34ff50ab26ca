#include "network/DicomWebServer.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

namespace network {
namespace {

QByteArray Basic(const QString& user, const QString& password) {
    return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

} // namespace

std::optional<DicomWebServer> ParseServerLine(const QString& line, QString* error) {
    const QStringList words =
        line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty() || words.front().startsWith(QLatin1Char('#'))) {
        *error = QString();
        return std::nullopt;
    }
    DicomWebServer server;
    server.root = QUrl(words.front(), QUrl::StrictMode);
    const QString scheme = server.root.scheme();
    if (!server.root.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        server.root.host().isEmpty()) {
        *error = QStringLiteral("%1 is not an http or https URL").arg(words.front());
        return std::nullopt;
    }
    QString user = server.root.userName(QUrl::FullyDecoded);
    QString password = server.root.password(QUrl::FullyDecoded);
    server.root.setUserInfo(QString());
    QString token;
    QStringList name;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word.startsWith(QLatin1String("user=")))
            user = word.mid(5);
        else if (word.startsWith(QLatin1String("password=")))
            password = word.mid(9);
        else if (word.startsWith(QLatin1String("token=")))
            token = word.mid(6);
        else
            name.push_back(word);
    }
    if (!token.isEmpty())
        server.authorization = "Bearer " + token.toUtf8();
    else if (!user.isEmpty())
        server.authorization = Basic(user, password);
    server.name = name.isEmpty() ? server.root.authority() : name.join(QLatin1Char(' '));
    QString path = server.root.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    server.root.setPath(path);
    return server;
}

ServerList ReadServers(const QString& path, const std::vector<QString>& commandLine) {
    ServerList list;
    auto add = [&list](const QString& line, const QString& where) {
        QString error;
        if (std::optional<DicomWebServer> server = ParseServerLine(line, &error))
            list.servers.push_back(std::move(*server));
        else if (!error.isEmpty())
            list.errors.push_back(where + QStringLiteral(": ") + error);
    };
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i)
            add(lines[i], QStringLiteral("%1:%2").arg(path).arg(i + 1));
    }
    for (const QString& value : commandLine)
        add(value, QStringLiteral("--server"));
    return list;
}

QString ServersFilePath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/tavimo/servers");
}

} // namespace network
