/*
 * Resolves a WADO-RS URL of a study, series or instance against the known servers, then either
 * fetches its instances and hands each to a render callback, or prints how its slices group into
 * series. Both entry points parse the URL first, open one client for its server and wait for each
 * answer before asking for more. A failure gives one line on standard error and the load-failed
 * status.
 */
#include "tools/RemoteRender.h"

#include "network/DicomWebClient.h"
#include "platform/MemoryFile.h"
#include "tools/SeriesReport.h"

#include <QUrl>

#include <iostream>
#include <optional>

using namespace network;

namespace {

// The server a URL belongs to (the part before "/studies/") and the UIDs after it.
struct WadoUrl {
    DicomWebServer server;
    QStringList uids; // study, series, instance: one to three of them
};

// Splits at the first "/studies/": ROOT/studies/1.2/series/3.4 gives the server ROOT and the UIDs
// 1.2 and 3.4. A result holds at least one UID, so callers may take uids[0] unchecked.
std::optional<WadoUrl> ParseWadoUrl(const std::string& text,
                                    const std::vector<DicomWebServer>& servers) {
    const QString url = QString::fromStdString(text);
    const qsizetype studies = url.indexOf(QStringLiteral("/studies/"));
    if (studies < 0)
        return std::nullopt;
    QString error;
    std::optional<DicomWebServer> server = ParseServerLine(url.left(studies), &error);
    if (!server)
        return std::nullopt;
    // Credentials in the URL itself come first; only without them does a listed server with the
    // same root lend its own.
    for (const DicomWebServer& known : servers) {
        if (known.root == server->root && server->authorization.isEmpty())
            server->authorization = known.authorization;
    }
    // studies/S/series/SE/instances/I: the UIDs stand at every other place.
    const QStringList parts = url.mid(studies + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const char* names[] = {"studies", "series", "instances"};
    WadoUrl wado{*server, {}};
    // Takes whole pairs of name and UID, at most three. Anything left over shows in the count
    // below: studies/1.2/series has three parts but one UID, and 3 is not 2, so it is refused.
    for (qsizetype i = 0; i + 1 < parts.size() && i / 2 < 3; i += 2) {
        if (parts[i] != QLatin1String(names[i / 2]))
            return std::nullopt;
        wado.uids.push_back(parts[i + 1]);
    }
    if (wado.uids.isEmpty() || parts.size() != wado.uids.size() * 2)
        return std::nullopt;
    return wado;
}

// Returns the status as well, so that a caller can report and leave in one statement.
int Fail(const std::string& url, const QString& reason) {
    std::cerr << "tavimo-render: " << url << ": " << reason.toStdString() << std::endl;
    return kExitLoadFailed;
}

} // namespace

// Lists the instances before fetching the first, so a failed search renders nothing. index goes up
// by one for each instance, loaded or not, so a failure does not shift the numbers of those after
// it.
int RenderRemote(const std::string& url, const std::vector<DicomWebServer>& servers,
                 const RenderFileFunction& render, int& index) {
    const std::optional<WadoUrl> wado = ParseWadoUrl(url, servers);
    if (!wado)
        return Fail(url, QStringLiteral("is not a WADO-RS URL of a study, series or instance"));
    CDicomWebClient client(wado->server);
    const QString& study = wado->uids[0];
    // The instances named, each with its series, the series in order and in body order.
    std::vector<InstanceRef> refs;
    // Empty for a URL of a study alone, whose series must then be searched.
    QStringList series = wado->uids.mid(1, 1);
    if (series.isEmpty()) {
        auto [found, error] =
            WaitFor<std::vector<RemoteSeries>>([&](auto done) { client.ListSeries(study, done); });
        if (!error.isEmpty())
            return Fail(url, error);
        for (const RemoteSeries& one : found)
            series.push_back(one.uid);
    }
    // Three UIDs name the instance in full, so no search is needed.
    if (wado->uids.size() == 3) {
        refs.push_back({study, wado->uids[1], wado->uids[2]});
    } else {
        for (const QString& one : series) {
            auto [instances, error] = WaitFor<std::vector<RemoteInstance>>(
                [&](auto done) { client.ListInstances(study, one, done); });
            if (!error.isEmpty())
                return Fail(url, error);
            for (const RemoteInstance& instance : instances)
                refs.push_back({study, one, instance.uid});
        }
    }
    if (refs.empty())
        return Fail(url, QStringLiteral("names no instance"));
    int status = kExitLoaded;
    for (const InstanceRef& ref : refs) {
        const std::string shown =
            client
                .ResourceUrl(QStringLiteral("studies/%1/series/%2/instances/%3")
                                 .arg(ref.study, ref.series, ref.instance))
                .toString()
                .toStdString();
        auto [bytes, error] =
            WaitFor<QByteArray>([&](auto done) { client.RetrieveInstance(ref, done); });
        const auto file = error.isEmpty()
                              ? platform::MemoryFile::Create({bytes.data(), size_t(bytes.size())})
                              : nullptr;
        // Stays failed unless render runs; the Fail calls below only print, and the loop goes on
        // to the next instance.
        int fileStatus = kExitLoadFailed;
        if (!error.isEmpty())
            Fail(shown, error);
        else if (!file)
            Fail(shown, QStringLiteral("cannot be held in memory"));
        else
            fileStatus = render(file->Path(), index, shown);
        ++index;
        // An output that cannot be written ends the run and overrides an earlier status.
        if (fileStatus == kExitCantCreate)
            return kExitCantCreate;
        // The first status other than loaded is kept: a later success does not hide it.
        if (status == kExitLoaded)
            status = fileStatus;
    }
    return status;
}

// Feeds the header of every slice to one grouper and returns the status of the report. A URL of a
// single instance is refused here, though RenderRemote takes it.
int PrintRemoteSeries(const std::string& url, const std::vector<DicomWebServer>& servers,
                      std::ostream& out) {
    const std::optional<WadoUrl> wado = ParseWadoUrl(url, servers);
    if (!wado || wado->uids.size() > 2)
        return Fail(url, QStringLiteral("is not a WADO-RS URL of a study or series"));
    CDicomWebClient client(wado->server);
    // Empty when the URL names the study alone, since value() gives a default for a missing place.
    const QString series = wado->uids.value(1);
    auto [slices, error] = WaitFor<std::vector<RemoteSlice>>(
        [&](auto done) { client.ListSlices(wado->uids[0], series, done); });
    if (!error.isEmpty())
        return Fail(url, error);
    if (slices.empty())
        return Fail(url, QStringLiteral("names no instance"));
    CSeriesGrouper grouper;
    for (RemoteSlice& slice : slices) {
        QString name = QStringLiteral("instances/") + slice.uid;
        // Names are relative to the URL given: below a series instances/UID is enough, below a
        // study the series must be named too.
        if (series.isEmpty())
            name.prepend(QStringLiteral("series/%1/").arg(slice.series));
        grouper.Add(name.toStdWString(), std::move(slice.header));
    }
    return WriteSeriesReport(grouper.Finish(), out);
}
