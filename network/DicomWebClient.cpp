/*
 * Runs the requests of a DICOMweb client: it builds each URL, sends it through Get, and turns the
 * reply into records, instance bytes or an error in words. Get connects the one handler of a
 * reply's end, which calls nothing for a reply marked as aborted and otherwise passes on the text
 * from ErrorText, empty for success. Searches read the whole answer at the end, while a series
 * retrieval also reads during the transfer, through a SeriesReading shared by both handlers.
 * Instance listings can be requested ahead; m_ahead and m_aheadOrder hold them under the same keys
 * and must change together.
 */
#include "network/DicomWebClient.h"

#include "network/MultipartBody.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace network {
namespace {

// Marks a reply that the caller aborted: its end calls nothing.
constexpr const char* kAbortedProperty = "tavimo-aborted";

const QByteArray kJson = "application/dicom+json";
// The asterisk accepts the parts in whatever transfer syntax the server sends them, so a caller
// must be ready for compressed pixel data.
const QByteArray kMultipartDicom =
    R"(multipart/related; type="application/dicom"; transfer-syntax=*)";

// A reply that was never marked has no such property, and the invalid QVariant reads as false.
bool Aborted(const QNetworkReply& reply) {
    return reply.property(kAbortedProperty).toBool();
}

// Builds the StudyDate filter: 20240101 and 20240131 give "20240101-20240131", an open end gives
// "20240101-" or "-20240131", and equal dates give the single date. With both ends empty the
// result is empty, which makes SearchStudies leave the filter out.
QString DateRange(const StudyQuery& query) {
    if (query.dateFrom.isEmpty() && query.dateTo.isEmpty())
        return {};
    if (query.dateFrom == query.dateTo)
        return query.dateFrom;
    return query.dateFrom + QLatin1Char('-') + query.dateTo;
}

// Reads a QIDO-RS answer into records, or says it is malformed.
template <typename Records, typename Parse>
void AnswerRecords(QNetworkReply& reply, const QString& error, const QString& server,
                   const CDicomWebClient::Done<Records>& done, Parse parse) {
    if (!error.isEmpty())
        return done(Records(), error);
    // No value means the answer could not be parsed; an empty list of records is a valid answer
    // and reaches done without an error.
    std::optional<Records> records = parse(reply.readAll());
    if (!records)
        return done(Records(),
                    QStringLiteral("%1 sent a search answer that cannot be read").arg(server));
    done(std::move(*records), QString());
}

// The reading of a series' answer, shared by its arrivals and its end: its parts are handed over
// as they arrive whole, until the receiver aborts the answer or the answer cannot be read.
class SeriesReading {
public:
    // Both messages are composed once, up front; the shift turns bytes into whole MiB, so a limit
    // of 536870912 is reported as 512 MiB.
    SeriesReading(const QString& server, qsizetype largestPart,
                  std::function<void(QByteArray&&)> part)
        : m_unreadable(QStringLiteral("%1 sent a series that cannot be read").arg(server)),
          m_tooLarge(QStringLiteral("%1 sent an instance larger than %2 MiB")
                         .arg(server)
                         .arg(largestPart >> 20)),
          m_largestPart(largestPart), m_part(std::move(part)) {}

    // Reads what arrived (ended: the answer's end, which completes the last parts); aborts
    // the answer once it cannot be read further.
    void Read(QNetworkReply& reply, bool ended) {
        // The first failure is final: bytes that still arrive after it are neither parsed nor
        // handed over.
        if (!m_failure.isEmpty())
            return;
        // The stream is made at the first read rather than in the constructor, because the
        // multipart type comes from the reply's headers, which are not there when the request is
        // sent.
        if (!m_stream) {
            const QByteArray type =
                reply.header(QNetworkRequest::ContentTypeHeader).toString().toLatin1();
            // The smaller bound wins: a largest part of 512 MiB still passes 64 MiB here, and one
            // of 10 MiB passes 10 MiB.
            m_stream = CMultipartStream::ForType(type, std::min(m_largestPart, kReserved));
        }
        if (!m_stream)
            return Fail(reply, m_unreadable);
        // The order matters: all bytes that are waiting go in before Finish is called, and Finish
        // is not reached once the receiver has aborted.
        if (!ReadPieces(reply) || (ended && !HandOver(reply, m_stream->Finish())))
            return; // the receiver aborted the answer
        // Checked after the whole parts were handed over, so only bytes still held count against
        // the limit; a part of exactly the limit passes. An answer that ended without its stream
        // being closed is recorded as unreadable, although the parts handed over before stay with
        // the receiver. No abort is needed there, since the transfer is already over.
        if (m_stream->Pending() > m_largestPart)
            Fail(reply, m_tooLarge);
        else if (ended && !m_stream->Closed())
            m_failure = m_unreadable;
    }
    size_t Parts() const { return m_parts; }
    // The answer's outcome in words: its own failure, else the transfer's error.
    QString Failure(const QString& error) const { return m_failure.isEmpty() ? error : m_failure; }

private:
    // A part of a size given in its headers, up to this, is read into an array of that size.
    static constexpr qsizetype kReserved = qsizetype{64} << 20;

    // In pieces, so that the bytes are copied once, into the parts' own arrays; false once the
    // receiver aborted the answer.
    bool ReadPieces(QNetworkReply& reply) {
        char piece[CMultipartStream::kPiece];
        // Zero means that nothing more is waiting for now and a negative size that nothing can be
        // read; both end the loop without being a failure here.
        for (qint64 size; (size = reply.read(piece, sizeof piece)) > 0;) {
            if (!HandOver(reply, m_stream->Append(QByteArrayView(piece, size))))
                return false;
        }
        return true;
    }
    // Hands parts over; false once the receiver aborted the answer.
    bool HandOver(QNetworkReply& reply, std::vector<QByteArray>&& parts) {
        for (QByteArray& bytes : parts) {
            // Counted before the call, so the part during which the receiver aborts is included.
            ++m_parts;
            m_part(std::move(bytes));
            // The receiver may call CDicomWebClient::Abort from within m_part. The reply object
            // outlives that call because it is deleted through deleteLater, so its mark can still
            // be read here; the remaining parts are then discarded.
            if (Aborted(reply))
                return false;
        }
        return true;
    }
    // The failure must be stored before the abort: abort emits finished at once, and the handler
    // of RetrieveSeries then asks Failure for the text. In the other order it would report the
    // cancelled transfer as a timeout. The reply is not marked as aborted, so done is still
    // called.
    void Fail(QNetworkReply& reply, const QString& failure) {
        m_failure = failure;
        reply.abort();
    }

    const QString m_unreadable;
    const QString m_tooLarge;
    const qsizetype m_largestPart;
    const std::function<void(QByteArray&&)> m_part;
    std::optional<CMultipartStream> m_stream;
    size_t m_parts = 0;
    // Empty until the reading fails; from then on it takes precedence over the transfer's error.
    QString m_failure;
};

} // namespace

StudyQuery ParseStudyQuery(const QString& text) {
    // A lone "-" matches this pattern too, which is why a word counts as a date only if one of the
    // two date groups captured something; otherwise it joins the name.
    static const QRegularExpression dates(QStringLiteral("^(\\d{8})?(-)?(\\d{8})?$"));
    StudyQuery query;
    QStringList name;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = dates.match(word);
        if (word.startsWith(QLatin1String("id:"), Qt::CaseInsensitive)) {
            query.patientId = word.mid(3);
        } else if (match.hasMatch() && (match.hasCaptured(1) || match.hasCaptured(3))) {
            // "20240101" sets both ends to that day, "20240101-" leaves dateTo empty and
            // "-20240131" leaves dateFrom empty. A later date word replaces an earlier one.
            query.dateFrom = match.captured(1);
            query.dateTo = match.hasCaptured(2) ? match.captured(3) : match.captured(1);
        } else {
            name.push_back(word);
        }
    }
    // The asterisk is added only to a name that was given: "yamada tarou" becomes "yamada tarou*",
    // while without name words the field stays empty and does not filter.
    if (!name.isEmpty())
        query.patientName = name.join(QLatin1Char(' ')) + QLatin1Char('*');
    return query;
}

CDicomWebClient::CDicomWebClient(DicomWebServer server, QObject* parent)
    : QObject(parent), m_server(std::move(server)) {
    // Transfers go on while the caller's thread is busy; redirects within the same scheme only.
    m_manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

// Replies are children of the manager, so this finds the ones still running and also finished ones
// awaiting deletion. It runs in the body, while the members that the finished handlers use still
// exist.
CDicomWebClient::~CDicomWebClient() {
    for (QNetworkReply* reply : m_manager.findChildren<QNetworkReply*>())
        Abort(reply);
}

// With a root path of "/dicom-web", "studies/1.2/series" becomes "/dicom-web/studies/1.2/series".
// The slash is added here, so neither the root's path nor the given path should bring its own at
// the joint. A query in the root is replaced.
QUrl CDicomWebClient::ResourceUrl(const QString& path, const QUrlQuery& query) const {
    QUrl url = m_server.root;
    url.setPath(m_server.root.path() + QLatin1Char('/') + path);
    url.setQuery(query);
    return url;
}

QNetworkReply* CDicomWebClient::SearchStudies(const StudyQuery& query, int offset, int limit,
                                              Done<std::vector<RemoteStudy>> done) {
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("limit"), QString::number(limit));
    parameters.addQueryItem(QStringLiteral("offset"), QString::number(offset));
    // Description and modalities; the name, ID, date and UID are answered without asking.
    parameters.addQueryItem(QStringLiteral("includefield"), QStringLiteral("00081030,00080061"));
    const std::pair<const char*, QString> filters[] = {{"PatientName", query.patientName},
                                                       {"PatientID", query.patientId},
                                                       {"StudyDate", DateRange(query)}};
    // An empty value must be left out rather than sent, so that the field does not take part in
    // the match.
    for (const auto& [key, value] : filters) {
        if (!value.isEmpty())
            parameters.addQueryItem(QLatin1String(key), value);
    }
    return Get(ResourceUrl(QStringLiteral("studies"), parameters), kJson,
               [this, done](QNetworkReply& reply, const QString& error) {
                   AnswerRecords(reply, error, m_server.name, done, ParseStudies);
               });
}

QNetworkReply* CDicomWebClient::ListSeries(const QString& study,
                                           Done<std::vector<RemoteSeries>> done) {
    QUrlQuery parameters;
    parameters.addQueryItem(QStringLiteral("includefield"), QStringLiteral("0008103E,00201209"));
    return Get(ResourceUrl(QStringLiteral("studies/%1/series").arg(study), parameters), kJson,
               [this, done](QNetworkReply& reply, const QString& error) {
                   AnswerRecords(reply, error, m_server.name, done, ParseSeries);
               });
}

// Three cases: no listing made ahead sends a request; one on its way takes done into its waiting
// list; one that arrived is used up. In the last two the caller gets no reply, hence nothing to
// pass to Abort.
QNetworkReply* CDicomWebClient::ListInstances(const QString& study, const QString& series,
                                              Done<std::vector<RemoteInstance>> done) {
    const QString key = study + QLatin1Char('/') + series;
    const auto ahead = m_ahead.find(key);
    if (ahead == m_ahead.end())
        return RequestInstances(study, series, std::move(done));
    if (!ahead->second.arrived) {
        ahead->second.waiting.push_back(std::move(done));
        return nullptr;
    }
    // The records are moved into the timer's function before the entry is erased. The zero timer
    // calls done from the event loop, after this method has returned, as a network answer would;
    // with this as its context, it does not fire once the client is destroyed.
    QTimer::singleShot(0, this, [done, instances = std::move(ahead->second.instances)]() mutable {
        done(std::move(instances), QString());
    });
    m_ahead.erase(ahead);
    std::erase(m_aheadOrder, key);
    return nullptr;
}

void CDicomWebClient::ListInstancesAhead(const QString& study, const QString& series) {
    const QString key = study + QLatin1Char('/') + series;
    if (m_ahead.contains(key))
        return;
    // At the limit, a listing that arrived is given up for the new one. If all 64 are still on
    // their way, this request is silently skipped, and a later ListInstances asks the archive
    // itself.
    if (m_ahead.size() >= kAheadListings && !DropOldestAhead())
        return;
    // The entry is made before the request is sent, so a ListInstances that comes meanwhile finds
    // it and waits instead of asking twice.
    m_ahead[key];
    m_aheadOrder.push_back(key);
    RequestInstances(study, series,
                     [this, key](std::vector<RemoteInstance>&& instances, const QString& error) {
                         const auto ahead = m_ahead.find(key);
                         if (ahead == m_ahead.end())
                             return; // dropped meanwhile
                         std::vector<Done<std::vector<RemoteInstance>>> waiting =
                             std::move(ahead->second.waiting);
                         // Kept only if nobody waits and the listing succeeded. A failure is not
                         // stored, as it would otherwise answer a later call.
                         if (waiting.empty() && error.isEmpty()) {
                             ahead->second.arrived = true;
                             ahead->second.instances = std::move(instances);
                             return;
                         }
                         // Asked for already, or failed (the next call asks again).
                         m_ahead.erase(ahead);
                         // The entry is gone before the waiting functions run, since any of them
                         // may call ListInstances for the same series and change the map. They
                         // were moved to a local vector for the same reason.
                         std::erase(m_aheadOrder, key);
                         // Each waiting function takes its result as an rvalue and may empty it,
                         // so each gets a copy of its own.
                         for (const auto& done : waiting)
                             done(std::vector<RemoteInstance>(instances), error);
                     });
}

// False for a listing that is still on its way, although ListInstances would wait for that one
// rather than send a request.
bool CDicomWebClient::HoldsListing(const QString& study, const QString& series) const {
    const auto ahead = m_ahead.find(study + QLatin1Char('/') + series);
    return ahead != m_ahead.end() && ahead->second.arrived;
}

// Drops the oldest listing that arrived and was not asked for; false when all are on their way.
bool CDicomWebClient::DropOldestAhead() {
    // The order runs from oldest to newest, so the first arrived key is the oldest one. Entries on
    // their way are passed over, because callers may be waiting in them. The map lookup inserts
    // nothing as long as both containers hold the same keys.
    const auto oldest = std::find_if(m_aheadOrder.begin(), m_aheadOrder.end(),
                                     [this](const QString& key) { return m_ahead[key].arrived; });
    if (oldest == m_aheadOrder.end())
        return false;
    // The map goes first, as the key is read through the iterator that the next line invalidates.
    m_ahead.erase(*oldest);
    m_aheadOrder.erase(oldest);
    return true;
}

// Serves both direct calls and listings made ahead, so either way the instances arrive sorted. An
// answer that cannot be parsed skips the sorting and is reported by AnswerRecords.
QNetworkReply* CDicomWebClient::RequestInstances(const QString& study, const QString& series,
                                                 Done<std::vector<RemoteInstance>> done) {
    QUrlQuery parameters;
    // What orders a series in body order.
    parameters.addQueryItem(QStringLiteral("includefield"),
                            QStringLiteral("00200032,00200037,00200013,00280008"));
    const QString path = QStringLiteral("studies/%1/series/%2/instances").arg(study, series);
    return Get(ResourceUrl(path, parameters), kJson,
               [this, done](QNetworkReply& reply, const QString& error) {
                   AnswerRecords(reply, error, m_server.name, done, [](const QByteArray& json) {
                       std::optional<std::vector<RemoteInstance>> instances = ParseInstances(json);
                       if (instances)
                           SortInstances(*instances);
                       return instances;
                   });
               });
}

QNetworkReply* CDicomWebClient::ListSlices(const QString& study, const QString& series,
                                           Done<std::vector<RemoteSlice>> done) {
    QUrlQuery parameters;
    // The UIDs, the series' and study's values the list shows and orders by, whether it is an
    // image, and what orders it in its series.
    parameters.addQueryItem(
        QStringLiteral("includefield"),
        QStringLiteral("0020000D,0020000E,00080020,00080060,0008103E,00200011,"
                       "00280010,00280011,00200032,00200037,00200013,00280008"));
    const QString path = series.isEmpty()
                             ? QStringLiteral("studies/%1/instances").arg(study)
                             : QStringLiteral("studies/%1/series/%2/instances").arg(study, series);
    return Get(ResourceUrl(path, parameters), kJson,
               [this, done](QNetworkReply& reply, const QString& error) {
                   AnswerRecords(reply, error, m_server.name, done, ParseSlices);
               });
}

QNetworkReply* CDicomWebClient::RetrieveInstance(const InstanceRef& ref, Done<QByteArray> done) {
    const QString path = QStringLiteral("studies/%1/series/%2/instances/%3")
                             .arg(ref.study, ref.series, ref.instance);
    return Get(
        ResourceUrl(path), kMultipartDicom,
        [this, done](QNetworkReply& reply, const QString& error) {
            if (!error.isEmpty())
                return done(QByteArray(), error);
            const QByteArray type =
                reply.header(QNetworkRequest::ContentTypeHeader).toString().toLatin1();
            // No value means a malformed answer, while an empty list means a readable one without
            // a DICOM part; the two get different messages. If there are several parts, only the
            // first is passed on.
            std::optional<std::vector<QByteArray>> parts = DicomParts(type, reply.readAll());
            if (!parts)
                return done(
                    QByteArray(),
                    QStringLiteral("%1 sent an instance that cannot be read").arg(m_server.name));
            if (parts->empty())
                return done(QByteArray(),
                            QStringLiteral("%1 does not hold this instance").arg(m_server.name));
            done(std::move(parts->front()), QString());
        });
}

QNetworkReply* CDicomWebClient::RetrieveSeries(const QString& study, const QString& series,
                                               qsizetype largestPart,
                                               std::function<void(QByteArray&&)> part,
                                               Done<size_t> done) {
    // Shared because the readyRead and the finished handler both use it, and it must live as long
    // as either is connected.
    auto reading = std::make_shared<SeriesReading>(m_server.name, largestPart, std::move(part));
    const QString path = QStringLiteral("studies/%1/series/%2").arg(study, series);
    QNetworkReply* reply = Get(ResourceUrl(path), kMultipartDicom,
                               [reading, done](QNetworkReply& reply, const QString& error) {
                                   // After a transfer error the bytes left in the buffer are not
                                   // read, but done still learns how many parts were handed over
                                   // before.
                                   if (error.isEmpty())
                                       reading->Read(reply, true); // what came with the end
                                   // Get checked the mark before this handler ran, but the
                                   // receiver may have aborted during the Read above, and then
                                   // done must not be called.
                                   if (!Aborted(reply))
                                       done(reading->Parts(), reading->Failure(error));
                               });
    // What arrives waits in Qt's buffer up to this, and then in the socket's, while the receiver
    // is busy.
    reply->setReadBufferSize(qint64{4} << 20);
    connect(reply, &QNetworkReply::readyRead, this, [reply, reading] {
        if (!Aborted(*reply))
            reading->Read(*reply, false);
    });
    return reply;
}

// Null is accepted, so the result of ListInstances can be passed as it is. The mark has to be set
// before abort, which emits finished before it returns; the handler in Get would otherwise call
// the done function.
void CDicomWebClient::Abort(QNetworkReply* reply) {
    if (!reply)
        return;
    reply->setProperty(kAbortedProperty, true);
    reply->abort();
}

QNetworkReply* CDicomWebClient::Get(const QUrl& url, const QByteArray& accept, Finished finished) {
    QNetworkRequest request(url);
    request.setRawHeader("Accept", accept);
    if (!m_server.authorization.isEmpty())
        request.setRawHeader("Authorization", m_server.authorization);
    request.setTransferTimeout(m_timeoutMs);
    QNetworkReply* reply = m_manager.get(request);
    connect(reply, &QNetworkReply::finished, this, [this, reply, finished] {
        // Deletion is deferred because the reply is still emitting its signal and is read below.
        // It is arranged for aborted replies as well, so callers must not delete a reply
        // themselves.
        reply->deleteLater();
        if (!Aborted(*reply))
            finished(*reply, ErrorText(*reply));
    });
    return reply;
}

// The reply's failure in words, naming the server; empty for an answer to read.
QString CDicomWebClient::ErrorText(QNetworkReply& reply) const {
    const QString& server = m_server.name;
    // Zero when no HTTP response came, for instance on a refused connection; the end of this
    // method relies on that to choose between the status and Qt's own error text.
    const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    switch (reply.error()) {
    case QNetworkReply::NoError:
        return {};
    case QNetworkReply::AuthenticationRequiredError:
        return QStringLiteral("%1 refused the login (HTTP %2)").arg(server).arg(status);
    case QNetworkReply::ContentAccessDenied:
        return QStringLiteral("%1 refused access (HTTP %2)").arg(server).arg(status);
    case QNetworkReply::ContentNotFoundError:
        return QStringLiteral("%1 has no such study, series or instance (HTTP 404)").arg(server);
    // An abort by SeriesReading also ends up here, but its stored failure replaces this text. The
    // division by 1000.0 keeps fractions: 30000 ms reads "30 s" and 2500 ms "2.5 s".
    case QNetworkReply::OperationCanceledError: // the transfer timeout ends a reply this way
    case QNetworkReply::TimeoutError:
        return QStringLiteral("%1 did not answer within %2 s")
            .arg(server)
            .arg(m_timeoutMs / 1000.0);
    default:
        break;
    }
    if (status != 0)
        return QStringLiteral("%1 answered HTTP %2").arg(server).arg(status);
    return QStringLiteral("cannot reach %1: %2").arg(server, reply.errorString());
}

} // namespace network
