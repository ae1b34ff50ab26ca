#pragma once

#include "network/DicomWebServer.h"
#include "network/QidoRecords.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrlQuery>

#include <deque>
#include <functional>
#include <map>
#include <vector>

class QNetworkReply;

namespace network {

// A study search: patient name (wildcards * and ? as the archive takes them), patient ID and
// study dates (YYYYMMDD, either end open); empty fields do not filter.
struct StudyQuery {
    QString patientName;
    QString patientId;
    QString dateFrom;
    QString dateTo;
    bool operator==(const StudyQuery&) const = default;
};

// The study search as one line of text, for a search field: "id:ID", a date "YYYYMMDD", a range
// "YYYYMMDD-YYYYMMDD" (either end may be left out) and the other words as the patient name,
// which matches names beginning with it ("yamada" finds "YAMADA^TAROU").
StudyQuery ParseStudyQuery(const QString& text);

// Where an instance is: its study, series and instance UIDs.
struct InstanceRef {
    QString study;
    QString series;
    QString instance;
};

// The DICOMweb client of one server, on the thread that made it (the GUI thread in the viewer):
// QIDO-RS searches and WADO-RS retrieval through Qt Network, whose transfers run on Qt's own
// network thread, so a caller's thread never waits. Each call ends in exactly one call of its
// done function, with what was asked for or an error in words ("cannot reach orthanc: Connection
// refused", "orthanc refused the login"); none after the request was aborted or the client
// destroyed. TLS uses the system's certificates (Qt's default).
class CDicomWebClient : public QObject {
    Q_OBJECT
public:
    template <typename T> using Done = std::function<void(T&& result, const QString& error)>;

    explicit CDicomWebClient(DicomWebServer server, QObject* parent = nullptr);
    // Aborts the transfers still running: their done functions are not called.
    ~CDicomWebClient() override;

    const DicomWebServer& Server() const { return m_server; }
    // How long a transfer may stall before it ends as a timeout; 30 s unless set.
    void SetTimeout(int milliseconds) { m_timeoutMs = milliseconds; }

    // Studies matching query, from offset on, at most limit of them (as the archive orders them).
    QNetworkReply* SearchStudies(const StudyQuery& query, int offset, int limit,
                                 Done<std::vector<RemoteStudy>> done);
    QNetworkReply* ListSeries(const QString& study, Done<std::vector<RemoteSeries>> done);
    // The series' instances in body order. A listing made ahead for the series answers it (once:
    // the next call asks the archive again), queued, or when it arrives; nullptr is returned then.
    QNetworkReply* ListInstances(const QString& study, const QString& series,
                                 Done<std::vector<RemoteInstance>> done);
    // Lists the series' instances now, for a ListInstances to come (a reader is about to choose
    // among the series of a study: an archive takes long to list a large series). Nothing when
    // the series is being listed or listed already, or kAheadListings are on their way; the
    // oldest listing not asked for makes room.
    void ListInstancesAhead(const QString& study, const QString& series);
    static constexpr size_t kAheadListings = 64;
    // Whether a listing made ahead for the series has arrived and waits to be asked for.
    bool HoldsListing(const QString& study, const QString& series) const;
    // What the series list reads of each instance of a study, or of one series when series is
    // not empty, in the archive's order.
    QNetworkReply* ListSlices(const QString& study, const QString& series,
                              Done<std::vector<RemoteSlice>> done);
    // The instance's DICOM bytes (the answer's first application/dicom part).
    QNetworkReply* RetrieveInstance(const InstanceRef& ref, Done<QByteArray> done);
    // The whole series in one answer: each of its DICOM parts is handed to part as it arrives, in
    // the archive's order, and done follows with the number of parts, and an error when the
    // answer did not end as it should. A part is held in memory until it is whole, up to
    // largestPart bytes; a larger one ends the answer with an error.
    QNetworkReply* RetrieveSeries(const QString& study, const QString& series,
                                  qsizetype largestPart, std::function<void(QByteArray&&)> part,
                                  Done<size_t> done);

    // Ends reply without a call of its done function.
    static void Abort(QNetworkReply* reply);

    // The URL of a resource below the root ("studies/1.2/series").
    QUrl ResourceUrl(const QString& path, const QUrlQuery& query = {}) const;

private:
    using Finished = std::function<void(QNetworkReply& reply, const QString& error)>;
    QNetworkReply* Get(const QUrl& url, const QByteArray& accept, Finished finished);
    QString ErrorText(QNetworkReply& reply) const;

    // A listing made ahead: on its way (waiting holds the calls that asked for it meanwhile) or
    // arrived, and kept until asked for.
    struct AheadListing {
        bool arrived = false;
        std::vector<RemoteInstance> instances;
        std::vector<Done<std::vector<RemoteInstance>>> waiting;
    };
    QNetworkReply* RequestInstances(const QString& study, const QString& series,
                                    Done<std::vector<RemoteInstance>> done);
    bool DropOldestAhead();

    DicomWebServer m_server;
    QNetworkAccessManager m_manager;
    std::map<QString, AheadListing> m_ahead; // by "study/series"
    std::deque<QString> m_aheadOrder;        // m_ahead's keys, oldest first
    int m_timeoutMs = 30000;
};

// Waits in a local event loop for a client's call to end, for programs without a running event
// loop (the renderer): call(done) starts it and the result is returned.
template <typename T, typename Call> std::pair<T, QString> WaitFor(Call call);

} // namespace network

#include <QEventLoop>

template <typename T, typename Call> std::pair<T, QString> network::WaitFor(Call call) {
    std::pair<T, QString> outcome;
    QEventLoop loop;
    bool ended = false;
    call([&](T&& result, const QString& error) {
        outcome = {std::move(result), error};
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
    return outcome;
}
