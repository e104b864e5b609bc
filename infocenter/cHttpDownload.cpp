/*
 * Runs the download queue one item at a time, driven wholly by signals and timers. StartDownload
 * schedules startItem, which resets the item's counters, raises state 1 and calls request. The
 * reply's signals then lead through onMetaData, onReadyRead with writeChunks (or gatherBody for a
 * one-call item) to onFinished, while the two timers drive onTimeoutTick and onRetryTick. Each end
 * of an item, whether success, failure or time-out, leads to moveOn, which schedules the next item
 * or raises state 8. A StateChanged slot may stop or restart the queue, so each raise is followed
 * by a check of generation_, and every deferred call carries the generation it was made under.
 */
#include "infocenter/cHttpDownload.h"

#include "platform/text/FileSet.h"
#include "platform/text/RegularFile.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <algorithm>

namespace {

bool isSuccess(QNetworkReply* reply) {
    // A reply without a status (not yet answered, or not HTTP) gives 0 and so counts as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status >= 200 && status < 300;
}

// Why a finished reply brought nothing, in one line.
QString networkFailure(QNetworkReply* reply) {
    // Known network errors come first, then a status other than 2xx (404 gives "HTTP 404"), else
    // the toolkit's own error text.
    switch (reply->error()) {
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::ProtocolUnknownError: // a redirect to an address not http or https
        return QStringLiteral("服务器要求转到别的地址，已拒绝");
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("服务器拒绝连接");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("找不到服务器");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("服务器中途断开了连接");
    default:
        break;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && !isSuccess(reply))
        return QStringLiteral("服务器应答 HTTP %1").arg(status.toInt());
    return QStringLiteral("网络错误：%1").arg(reply->errorString());
}

} // namespace

cHttpDownload::cHttpDownload(QObject* parent) : QObject(parent), nam_(new QNetworkAccessManager(this)) {
    timeoutTimer_.setInterval(1000);
    retryTimer_.setInterval(1000);
    connect(&timeoutTimer_, &QTimer::timeout, this, &cHttpDownload::onTimeoutTick);
    connect(&retryTimer_, &QTimer::timeout, this, &cHttpDownload::onRetryTick);
}

// StopDownload acts only during a run; dropReply still releases a reply and file left by an
// AsyncHttpDownload called outside one.
cHttpDownload::~cHttpDownload() {
    StopDownload();
    dropReply();
}

void cHttpDownload::setTickInterval(int ms) {
    timeoutTimer_.setInterval(ms);
    retryTimer_.setInterval(ms);
}

void cHttpDownload::Clear() {
    StopDownload();
    items_.clear();
    keys_.clear();
}

bool cHttpDownload::AddHttpDownload(const QString& sKey, const QString& sSrcUrl, const QString& sDesUrl,
                                    int lPort, bool Async, int lTimeout) {
    // The error is cleared on every call, so it always describes the latest add; a duplicate key
    // is reported before the size limit is checked.
    errNo_ = 0;
    errText_.clear();
    if (keys_.contains(sKey)) {
        errNo_ = 11000;
        errText_ = QStringLiteral("关键值重复");
        return false;
    }
    if (items_.size() >= kMaxItems) {
        errNo_ = 6;
        errText_ = QStringLiteral("溢出");
        return false;
    }
    HttpDownloadItem it;
    it.Key = sKey;
    it.SrcUrl = QString(sSrcUrl).replace(QLatin1Char('\\'), QLatin1Char('/'));
    it.DesUrl = QString(sDesUrl).replace(QLatin1Char('/'), QLatin1Char('\\'));
    it.Port = lPort;
    it.Async = Async;
    it.Timeout = lTimeout;
    items_.append(it);
    keys_.insert(sKey);
    return true;
}

void cHttpDownload::Init() {
    timeoutTimer_.stop();
    retryTimer_.stop();
}

void cHttpDownload::StopDownload() {
    if (!running_) return;
    running_ = false;
    // Raising the generation makes any scheduled startItem, and any caller returning from a raise,
    // see the run as changed and give up.
    ++generation_;
    dropReply();
    timeoutTimer_.stop();
    retryTimer_.stop();
}

void cHttpDownload::StartDownload() {
    if (items_.isEmpty()) return;
    ++generation_;
    dropReply();
    pos_ = 1;
    running_ = true;
    // State 0 has an empty key; a slot that stops the run here is honoured by the generation check
    // in the deferred start.
    raise(0);
    // The first item starts from the event loop, as every later one does.
    const quint64 gen = generation_;
    QTimer::singleShot(0, this, [this, gen] {
        if (gen == generation_ && running_) startItem(1);
    });
}

void cHttpDownload::startItem(int index) {
    if (index < 1 || index > items_.size()) return;
    dropReply();
    pos_ = index;
    HttpDownloadItem& it = items_[index - 1];
    announced_ = 0;
    // -1 says no Content-Length has been seen for this item yet.
    it.FileLength = -1;
    it.Failure.clear();
    retries_ = 0;
    timeoutTicks_ = 0;
    totalTicks_ = 0;
    timeoutTimer_.start();
    const quint64 gen = generation_;
    raise(1);
    // A slot of state 1 may have stopped or restarted the queue; this item is then not requested.
    if (gen != generation_) return;
    if (it.Async)
        AsyncHttpDownload(index);
    else {
        oneCall_ = false;
        request();
    }
}

// May be called outside a run: running_ is not set, so moveOn does nothing and the item ends with
// its state alone.
void cHttpDownload::AsyncHttpDownload(int index) {
    if (index < 1 || index > items_.size()) return;
    pos_ = index;
    oneCall_ = true;
    request();
}

void cHttpDownload::request() {
    dropReply();
    const HttpDownloadItem& it = items_.at(pos_ - 1);
    written_ = 0;
    idleTicks_ = 0;
    sawData_ = false;
    QUrl url(it.SrcUrl);
    const QString scheme = url.scheme().toLower();
    // Only absolute http or https addresses with a host are fetched; anything else fails the item
    // at once with state 7.
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        failAndMoveOn(QStringLiteral("地址无效：%1").arg(it.SrcUrl));
        return;
    }
    if (url.port() == -1 && it.Port > 0 && it.Port <= 65535 &&
        !(scheme == QLatin1String("https") && it.Port == 80))
        url.setPort(it.Port);
    QNetworkRequest req(url);
    // A redirect from https to http is refused; networkFailure then reports it.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The toolkit stops a compressed reply that unpacks far beyond what came
    // over the wire once it is past this size: never below our own bound.
    req.setDecompressedSafetyCheckThreshold(std::max(req.decompressedSafetyCheckThreshold(), maxBytes_));
    reply_ = nam_->get(req);
    // The network layer reads no further ahead than this: the reply's bytes
    // are taken as they come (into the file, or gathered up to the bound).
    reply_->setReadBufferSize(kReadBuffer);
    connect(reply_, &QNetworkReply::metaDataChanged, this, &cHttpDownload::onMetaData);
    connect(reply_, &QNetworkReply::finished, this, &cHttpDownload::onFinished);
    connect(reply_, &QNetworkReply::downloadProgress, this, &cHttpDownload::onProgress);
    connect(reply_, &QIODevice::readyRead, this, &cHttpDownload::onReadyRead);
    connect(reply_, &QNetworkReply::errorOccurred, this, &cHttpDownload::onError);
    retryTimer_.start();
}

void cHttpDownload::dropReply() {
    if (reply_) {
        // reply_ is cleared and the reply disconnected before abort, so the signals abort emits
        // reach no slot here.
        QNetworkReply* r = reply_;
        reply_ = nullptr;
        disconnect(r, nullptr, this, nullptr);
        r->abort();
        r->deleteLater();
    }
    file_.reset(); // an uncommitted file leaves nothing behind
    body_ = QByteArray();
    pending_ = QByteArray();
    dropped_ = 0;
    receiving_ = false;
}

void cHttpDownload::onMetaData() {
    // Only the first headers of a request count; a retry sets announced_ back to 0 so the new
    // reply's headers are read.
    if (!reply_ || announced_ != 0) return;
    const QVariant length = reply_->header(QNetworkRequest::ContentLengthHeader);
    // A compressed body is unpacked on arrival: its length says nothing then.
    const QByteArray coding = reply_->rawHeader("Content-Encoding").trimmed().toLower();
    if (!length.isValid() || !(coding.isEmpty() || coding == "identity")) return;
    // A Content-Length above the bound fails the item before any byte is stored.
    if (length.toLongLong() > maxBytes_) {
        failAndMoveOn(tooLarge());
        return;
    }
    // Clamped to int for the signal: a length of 2048 gives announced_ and FileLength 2048.
    announced_ = int(qBound<qint64>(0, length.toLongLong(), qint64(INT_MAX)));
    if (pos_ >= 1 && pos_ <= items_.size()) items_[pos_ - 1].FileLength = announced_;
}

bool cHttpDownload::openTarget() {
    QString path = items_.at(pos_ - 1).DesUrl;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The save replaces what stands at the name: never a link's target.
    file_ = std::make_unique<text::ReplacingFile>(path);
    if (!file_->open()) {
        file_.reset();
        return false;
    }
    return true;
}

void cHttpDownload::onReadyRead() {
    if (!reply_) return;
    // An error page is not stored; finished() reports it.
    if (!isSuccess(reply_)) {
        dropErrorPage();
        return;
    }
    if (oneCall_) {
        gatherBody();
        return;
    }
    idleTicks_ = 0;
    // The first data of a transfer opens the target and raises state 2 once; sawData_ also arms
    // the stall check in onRetryTick.
    if (!sawData_) {
        sawData_ = true;
        receiving_ = true;
        if (!openTarget()) {
            failAndMoveOn(notWritten());
            return;
        }
        const quint64 gen = generation_;
        raise(2, announced_, 0);
        if (gen != generation_ || !reply_) return;
    }
    writeChunks(false);
}

// The network layer reads on only once its buffer is drained: all it holds
// is taken at once, and bytes short of a chunk wait here for the next ones.
void cHttpDownload::writeChunks(bool all) {
    if (!reply_ || !file_) return;
    const quint64 gen = generation_;
    // For example, 300 held bytes plus 2000 read give 2300: two chunks of 1024 are written and 252
    // are held back, or also written when `all` is set at the reply's end.
    const QByteArray data = pending_ + reply_->readAll();
    pending_.clear();
    qsizetype at = 0;
    while (data.size() - at >= kChunk || (all && at < data.size())) {
        const QByteArray chunk = data.mid(at, kChunk);
        at += chunk.size();
        // The bound is checked before each chunk, so the file never grows past maxBytes_.
        if (written_ + chunk.size() > maxBytes_) {
            failAndMoveOn(tooLarge());
            return;
        }
        if (!file_->write(chunk)) {
            failAndMoveOn(notWritten());
            return;
        }
        written_ += chunk.size();
        raise(3, announced_, int(written_));
        if (gen != generation_ || !reply_) return;
    }
    pending_ = data.mid(at);
}

// A one-call reply is held whole, and only up to the bound.
void cHttpDownload::gatherBody() {
    // Fails as soon as the gathered body plus what waits would pass the bound, so body_ stays
    // within it.
    const qint64 available = reply_->bytesAvailable();
    if (qint64(body_.size()) + available > maxBytes_) {
        failAndMoveOn(tooLarge());
        return;
    }
    body_ += reply_->read(available);
}

// False when the error page went beyond the bound (the item then failed).
bool cHttpDownload::dropErrorPage() {
    // A non-2xx body is skipped, not stored; past the bound the item fails with the status text
    // networkFailure gives.
    dropped_ += reply_->skip(reply_->bytesAvailable());
    if (dropped_ <= maxBytes_) return true;
    failAndMoveOn(networkFailure(reply_));
    return false;
}

// A reply the toolkit could not unpack (its data broken, or unpacking far
// beyond what came, past the toolkit's bound) ends here: the toolkit does not
// always say it finished then.
void cHttpDownload::onError(QNetworkReply::NetworkError code) {
    // Only a content error on a 2xx reply is handled here; every other error is left to
    // onFinished.
    if (!reply_ || sender() != reply_ || code != QNetworkReply::UnknownContentError || !isSuccess(reply_)) return;
    failAndMoveOn(QStringLiteral("应答无法解压，或解压后超过 %1 字节的上限，已放弃").arg(maxBytes_));
}

void cHttpDownload::onFinished() {
    QNetworkReply* r = qobject_cast<QNetworkReply*>(sender());
    if (!r || r != reply_) return;
    retryTimer_.stop();
    timeoutTimer_.stop();
    const bool ok = r->error() == QNetworkReply::NoError && isSuccess(r);
    if (!ok) {
        failAndMoveOn(networkFailure(r));
        return;
    }
    int length = 0;
    if (oneCall_) {
        gatherBody();
        // gatherBody may have failed the item, which clears reply_.
        if (reply_ != r) return;
        if (!body_.contains("<items>")) {
            failAndMoveOn(QStringLiteral("应答中没有消息列表（<items>）"));
            return;
        }
        if (!openTarget() || !file_->write(body_)) {
            failAndMoveOn(notWritten());
            return;
        }
        length = int(body_.size());
    } else {
        // Bytes that came with finished before any readyRead go through onReadyRead, so the file
        // is opened and state 2 raised.
        if (!sawData_ && r->bytesAvailable() > 0) {
            onReadyRead();
            if (reply_ != r) return;
        }
        writeChunks(true);
        if (reply_ != r) return;
        if (!file_ && !openTarget()) { // an empty body still makes an (empty) file
            failAndMoveOn(notWritten());
            return;
        }
        // Checked only when a length was announced: 1500 bytes written against 2048 announced
        // fails with 7.
        if (announced_ > 0 && written_ != announced_) {
            failAndMoveOn(
                QStringLiteral("应答不完整：收到 %1 字节，应为 %2 字节").arg(written_).arg(announced_));
            return;
        }
        length = int(written_);
    }
    // Only here does the temporary file replace the destination; on failure the older file stays.
    if (!file_->commit()) {
        file_.reset();
        failAndMoveOn(notWritten());
        return;
    }
    file_.reset();
    // reply_ is cleared before state 4, so a later dropReply leaves this finished reply alone.
    reply_ = nullptr;
    r->deleteLater();
    receiving_ = false;
    const quint64 gen = generation_;
    raise(4, length, length);
    if (gen == generation_) moveOn();
}

void cHttpDownload::failItem(const QString& why) {
    dropReply();
    timeoutTimer_.stop();
    retryTimer_.stop();
    // Failure survives dropReply, so a slot of state 7 can read it through item().
    if (pos_ >= 1 && pos_ <= items_.size()) items_[pos_ - 1].Failure = why;
    raise(7);
}

void cHttpDownload::failAndMoveOn(const QString& why) {
    failItem(why);
    moveOn();
}

QString cHttpDownload::tooLarge() const {
    return QStringLiteral("应答超过 %1 字节的上限，已放弃").arg(maxBytes_);
}

QString cHttpDownload::notWritten() const {
    return QStringLiteral("无法写入文件 %1").arg(items_.at(pos_ - 1).DesUrl);
}

int cHttpDownload::timeoutSeconds() const {
    const int own = items_.at(pos_ - 1).Timeout;
    // For example, own 0 with default 0 gives 30, own 0 with default 15 gives 15, and own 5 gives
    // 5.
    if (own >= 1) return own;
    return defaultTimeout_ >= 1 ? defaultTimeout_ : 30;
}

void cHttpDownload::onProgress(qint64 received, qint64 total) {
    if (!reply_ || sender() != reply_) return;
    // An unknown total arrives as -1 and passes; a received count past the bound fails the item
    // even without a Content-Length.
    if (received <= maxBytes_ && total <= maxBytes_) return;
    failAndMoveOn(tooLarge());
}

void cHttpDownload::onTimeoutTick() {
    if (pos_ < 1 || pos_ > items_.size()) {
        timeoutTimer_.stop();
        return;
    }
    // The item's whole time, data or not.
    const bool dataCame = sawData_ || !body_.isEmpty();
    // Once data has come, totalTicks_ alone bounds the item: with a 30-second time-out, the 31st
    // tick fails it with 7.
    if (++totalTicks_ > timeoutSeconds() && dataCame) {
        failAndMoveOn(QStringLiteral("%1 秒内没有收完应答").arg(timeoutSeconds()));
        return;
    }
    if (dataCame) return;
    // Before data, either counter passing the time-out ends the item; a retry resets only
    // timeoutTicks_, so retries cannot stretch the item's whole time.
    if (++timeoutTicks_ <= timeoutSeconds() && totalTicks_ <= timeoutSeconds()) return;
    timeoutTicks_ = 0;
    timeoutTimer_.stop();
    retryTimer_.stop();
    // FileLength is -1 when no headers came and 0 after a retry (unless new headers set it): an
    // unanswered first request gives 6, a retried one 5.
    const int state = items_.at(pos_ - 1).FileLength != 0 ? 6 : 5;
    items_[pos_ - 1].Failure = QStringLiteral("%1 秒内没有应答").arg(timeoutSeconds());
    dropReply();
    const quint64 gen = generation_;
    raise(state);
    if (gen == generation_) moveOn();
}

void cHttpDownload::onRetryTick() {
    // Only a transfer whose data has begun and then stopped is asked again;
    // the wait for the first data belongs to the time-out.
    if (!running_ || !reply_ || !sawData_ || reply_->isFinished()) return;
    // Every readyRead resets idleTicks_; the 11th tick without data triggers a new request.
    if (++idleTicks_ <= kStallTicks) return;
    idleTicks_ = 0;
    // After three new requests, the next stall fails the item.
    if (retries_ >= kMaxRetries) {
        failAndMoveOn(QStringLiteral("传输停顿，再请求 %1 次仍未收完").arg(kMaxRetries));
        return;
    }
    ++retries_;
    announced_ = 0;
    items_[pos_ - 1].FileLength = 0;
    timeoutTicks_ = 0;
    timeoutTimer_.start();
    // request drops the partial file and resets written_ and sawData_, so the body starts over.
    request();
}

void cHttpDownload::moveOn() {
    if (!running_) return;
    if (pos_ < items_.size()) {
        const quint64 gen = generation_;
        // The next item starts after moveOnDelay_ from the event loop, not inside the slot that
        // ended this one, and only while the run is unchanged.
        QTimer::singleShot(moveOnDelay_, this, [this, gen] {
            if (gen == generation_ && running_ && pos_ < items_.size()) startItem(pos_ + 1);
        });
        return;
    }
    running_ = false;
    ++generation_;
    retryTimer_.stop();
    timeoutTimer_.stop();
    dropReply();
    raise(8);
}

void cHttpDownload::raise(int state, int fileLength, int downloadLength) {
    // States 0 and 8 belong to the run, not to an item, so they carry an empty key.
    const QString key =
        (state == 0 || state == 8 || pos_ < 1 || pos_ > items_.size()) ? QString() : items_.at(pos_ - 1).Key;
    emit StateChanged(key, state, fileLength, downloadLength);
}
