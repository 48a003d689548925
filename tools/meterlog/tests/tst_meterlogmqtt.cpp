// SPDX-License-Identifier: MIT
// meterlog --mqtt against a real mosquitto broker started by the test on a
// free port of 127.0.0.1, with a libmosquitto subscriber whose session the
// broker keeps on disk across a restart.
#include "meterlog/MeterLog.h"
#include "meterlog/MqttPublisher.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <mosquitto.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

namespace {

const QByteArray km90Power = "000123412301153603051000DA\n";
const QByteArray km90PowerFactor = "300050032298112502004000DA\n";

QString mosquittoBinary()
{
    QString found = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
    if (found.isEmpty()) {
        found = QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
            { QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin") });
    }
    return found;
}

// A port of 127.0.0.1 nobody listens on right now.
int freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(quint16(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

template<typename Condition>
bool waitUntil(Condition condition, int ms = 15000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// A mosquitto broker on a free port of 127.0.0.1, its configuration, its
// persistence and its log in a directory of its own.
class Broker
{
public:
    Broker()
        : m_port(freePort())
    { }
    ~Broker() { stop(); }

    int port() const { return m_port; }
    QString url(const QString &topic) const
    {
        return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(m_port).arg(topic);
    }
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // More configuration lines (a further listener, say) after the plain one.
    void addConfig(const QByteArray &lines) { m_extra += lines; }
    // Only the users of the password file may connect.
    void requirePasswords(const QString &passwordFile)
    {
        m_access = "allow_anonymous false\npassword_file " + QFile::encodeName(passwordFile) + "\n";
    }

    bool start()
    {
        QFile config(path(QStringLiteral("mosquitto.conf")));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        QByteArray text = "listener " + QByteArray::number(m_port) + " 127.0.0.1\n" + m_access
            + "persistence true\n" + "persistence_location " + QFile::encodeName(m_dir.path())
            + "/\n" + "log_dest file " + QFile::encodeName(path(QStringLiteral("broker.log")))
            + "\n" + "log_type all\n";
        // As root mosquitto would turn into the user "mosquitto", who cannot
        // write its persistence into our directory.
        if (::geteuid() == 0)
            text += "user root\n";
        config.write(text + m_extra);
        config.close();
        m_process.start(mosquittoBinary(), { QStringLiteral("-c"), config.fileName() });
        if (!m_process.waitForStarted(5000))
            return false;
        return waitUntil([this] { return accepts(m_port); }, 10000);
    }
    // SIGTERM: mosquitto saves its sessions and retained messages, then ends.
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill(), m_process.waitForFinished(5000);
    }
    QString log() const
    {
        QFile file(m_dir.filePath(QStringLiteral("broker.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

private:
    QTemporaryDir m_dir;
    int m_port;
    QByteArray m_extra;
    QByteArray m_access = "allow_anonymous true\n";
    QProcess m_process;
};

struct Message
{
    QString topic;
    QByteArray payload;
    bool retained;
};

// A libmosquitto subscriber to TOPIC and TOPIC/status at QoS 1. With a
// persistent session (clean_session false) it subscribes once: after a broker
// restart the broker's saved session goes on delivering.
class Subscriber
{
public:
    Subscriber(int port, const QString &topic, bool persistent, const char *user = nullptr,
        const char *password = nullptr)
        : m_topic(topic)
    {
        mosquitto_lib_init();
        const QByteArray id = persistent ? QByteArray("tst-sub-persistent")
                                         : "tst-sub-" + QByteArray::number(::getpid());
        m_client = mosquitto_new(id.constData(), !persistent, this);
        mosquitto_connect_callback_set(m_client, [](mosquitto *client, void *self, int rc) {
            auto *s = static_cast<Subscriber *>(self);
            if (rc != 0 || s->m_subscribed)
                return;
            const QByteArray topics[] = { s->m_topic.toUtf8(), (s->m_topic + "/status").toUtf8() };
            for (const QByteArray &t : topics)
                mosquitto_subscribe(client, nullptr, t.constData(), 1);
        });
        mosquitto_subscribe_callback_set(
            m_client, [](mosquitto *, void *self, int, int, const int *) {
                auto *s = static_cast<Subscriber *>(self);
                std::lock_guard lock(s->m_mutex);
                if (++s->m_subacks == 2)
                    s->m_subscribed = true;
            });
        mosquitto_message_callback_set(
            m_client, [](mosquitto *, void *self, const mosquitto_message *message) {
                auto *s = static_cast<Subscriber *>(self);
                std::lock_guard lock(s->m_mutex);
                s->m_messages.push_back({ QString::fromUtf8(message->topic),
                    QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                    message->retain });
            });
        mosquitto_reconnect_delay_set(m_client, 1, 1, false);
        if (user)
            mosquitto_username_pw_set(m_client, user, password);
        mosquitto_loop_start(m_client);
        mosquitto_connect_async(m_client, "127.0.0.1", port, 10);
    }
    ~Subscriber()
    {
        mosquitto_disconnect(m_client);
        mosquitto_loop_stop(m_client, false);
        mosquitto_destroy(m_client);
    }

    bool waitSubscribed()
    {
        return waitUntil([this] {
            std::lock_guard lock(m_mutex);
            return m_subscribed;
        });
    }
    QList<Message> messages()
    {
        std::lock_guard lock(m_mutex);
        return m_messages;
    }
    // Rows forwarded as they were published (not retained copies).
    QList<QByteArray> liveRows()
    {
        QList<QByteArray> rows;
        for (const Message &m : messages())
            if (m.topic == m_topic && !m.retained)
                rows << m.payload;
        return rows;
    }
    QList<QByteArray> statuses()
    {
        QList<QByteArray> states;
        for (const Message &m : messages())
            if (m.topic == m_topic + "/status")
                states << m.payload;
        return states;
    }
    bool waitRows(int count, int ms = 20000)
    {
        return waitUntil([&] { return liveRows().size() >= count; }, ms);
    }

private:
    QString m_topic;
    mosquitto *m_client = nullptr;
    std::mutex m_mutex;
    int m_subacks = 0;
    bool m_subscribed = false;
    QList<Message> m_messages;
};

// A meterlog process printing JSON lines; rows are collected as they come.
class Logger
{
public:
    explicit Logger(const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(MKMETERLOG_EXE),
            QStringList { QStringLiteral("--model"), QStringLiteral("km90"),
                QStringLiteral("--format"), QStringLiteral("jsonl") }
                + arguments);
        m_process.waitForStarted(5000);
    }
    ~Logger()
    {
        if (m_process.state() != QProcess::NotRunning)
            m_process.kill(), m_process.waitForFinished(5000);
    }

    // Waits until meterlog printed n rows in all.
    bool waitPrinted(qsizetype n)
    {
        return waitUntil([&] { return printedRows().size() >= n; });
    }
    QList<QByteArray> printedRows()
    {
        m_out += m_process.readAllStandardOutput();
        QList<QByteArray> rows = m_out.split('\n');
        rows.removeLast(); // a row not yet whole, or the empty piece after the last
        return rows;
    }
    // SIGTERM (as Ctrl-C), or the end of a replay; the exit status, or -1.
    int end(bool terminate = true)
    {
        if (terminate)
            m_process.terminate();
        if (!m_process.waitForFinished(20000) || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    QString err() { return QString::fromUtf8(m_err += m_process.readAllStandardError()); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
    QByteArray m_out;
    QByteArray m_err;
};

QList<qint64> numbers(const QList<QByteArray> &rows)
{
    QList<qint64> nos;
    for (const QByteArray &row : rows)
        nos << QJsonDocument::fromJson(row).object().value(QStringLiteral("No")).toInteger(-1);
    return nos;
}

QList<qint64> range(qint64 from, qint64 to)
{
    QList<qint64> r;
    for (qint64 i = from; i <= to; ++i)
        r << i;
    return r;
}

} // namespace

class TestMeterLogMqtt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void urls_data();
    void urls();
    void credentialsOnlyFromTheEnvironment_data();
    void credentialsOnlyFromTheEnvironment();
    void rowsSurviveABrokerRestartOnceAndInOrder();
    void lastReadingIsRetainedAndStatusSaysOffline();
    void willMarksAKilledLoggerOffline();
    void fullQueueDropsTheOldestAndSendsTheRest();
    void brokerAwayAtTheEndCostsABoundedWaitAndNoFileRow();
    void credentialsReachTheBroker_data();
    void credentialsReachTheBroker();
    void tlsChecksTheBrokersCertificate_data();
    void tlsChecksTheBrokersCertificate();
};

void TestMeterLogMqtt::init()
{
    const QByteArray test = QTest::currentTestFunction();
    if (test.startsWith("urls") || test.startsWith("credentials"))
        return;
    if (mosquittoBinary().isEmpty())
        QSKIP("the mosquitto broker is not installed (Debian package mosquitto; "
              "scripts/ensure-packages.sh installs it)");
}

void TestMeterLogMqtt::urls_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("host"); // empty: refused
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<QString>("topicOrError");

    QTest::newRow("mqtt default port") << "mqtt://broker.lan/site/meters/km90-1"
                                       << "broker.lan" << 1883 << false << "site/meters/km90-1";
    QTest::newRow("mqtts default port") << "mqtts://broker.lan/km90"
                                        << "broker.lan" << 8883 << true << "km90";
    QTest::newRow("port and encoded space") << "mqtt://10.0.0.2:1884/hall%202/km50"
                                            << "10.0.0.2" << 1884 << false << "hall 2/km50";
    QTest::newRow("ipv6") << "mqtt://[::1]:1883/a"
                          << "::1" << 1883 << false << "a";
    QTest::newRow("user info") << "mqtt://alice:secret@broker.lan/km90"
                               << "" << 0 << false << "METERLOG_MQTT_USERNAME";
    QTest::newRow("user only") << "mqtt://alice@broker.lan/km90"
                               << "" << 0 << false << "METERLOG_MQTT_USERNAME";
    QTest::newRow("no topic") << "mqtt://broker.lan"
                              << "" << 0 << false << "names no topic";
    QTest::newRow("slash only") << "mqtt://broker.lan/"
                                << "" << 0 << false << "names no topic";
    QTest::newRow("wildcard +") << "mqtt://broker.lan/site/+/x"
                                << "" << 0 << false << "wildcard";
    QTest::newRow("fragment #") << "mqtt://broker.lan/site/#"
                                << "" << 0 << false << "'#'";
    QTest::newRow("http") << "http://broker.lan/km90"
                          << "" << 0 << false << "neither";
    QTest::newRow("no host") << "mqtt:///km90"
                             << "" << 0 << false << "no broker host";
    QTest::newRow("not a url") << "mqtt://broker lan/km90"
                               << "" << 0 << false << "not a URL";
}

void TestMeterLogMqtt::urls()
{
    QFETCH(QString, url);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(bool, tls);
    QFETCH(QString, topicOrError);

    QString error;
    const auto target = parseMqttUrl(url, error);
    if (host.isEmpty()) {
        QVERIFY(!target);
        QVERIFY2(error.contains(topicOrError), qPrintable(error));
        // The secret never reaches the message.
        QVERIFY(!error.contains(u"secret"));
        return;
    }
    QVERIFY2(target, qPrintable(error));
    QCOMPARE(target->host, host);
    QCOMPARE(target->port, port);
    QCOMPARE(target->tls, tls);
    QCOMPARE(target->topic, topicOrError);
    QCOMPARE(target->statusTopic(), topicOrError + QStringLiteral("/status"));
}

void TestMeterLogMqtt::credentialsOnlyFromTheEnvironment_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");

    const QString url = QStringLiteral("mqtt://127.0.0.1:1/km90");
    QTest::newRow("from the environment") << QStringList { "--mqtt", url } << QByteArray("alice")
                                          << QByteArray("s3cret") << int(ExitOk) << QString();
    QTest::newRow("password without user")
        << QStringList { "--mqtt", url } << QByteArray() << QByteArray("s3cret") << int(ExitUsage)
        << "METERLOG_MQTT_USERNAME is not";
    QTest::newRow("in the URL") << QStringList { "--mqtt", "mqtt://alice:s3cret@127.0.0.1/km90" }
                                << QByteArray() << QByteArray() << int(ExitUsage)
                                << "may not hold a user name";
    QTest::newRow("queue without mqtt") << QStringList { "--mqtt-queue", "5" } << QByteArray()
                                        << QByteArray() << int(ExitUsage) << "goes with --mqtt";
    QTest::newRow("queue of none")
        << QStringList { "--mqtt", url, "--mqtt-queue", "0" } << QByteArray() << QByteArray()
        << int(ExitUsage) << "number of rows";
}

void TestMeterLogMqtt::credentialsOnlyFromTheEnvironment()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, user);
    QFETCH(QByteArray, password);
    QFETCH(int, status);
    QFETCH(QString, message);

    qputenv("METERLOG_MQTT_USERNAME", user);
    qputenv("METERLOG_MQTT_PASSWORD", password);
    QString outText, errText;
    QTextStream out(&outText), err(&errText);
    int got = -1;
    const auto options = parseMeterLogArguments(
        QStringList { QStringLiteral("--model"), QStringLiteral("km90") } + arguments, out, err,
        got);
    qunsetenv("METERLOG_MQTT_USERNAME");
    qunsetenv("METERLOG_MQTT_PASSWORD");
    err.flush();
    if (status == ExitOk) {
        QVERIFY2(options, qPrintable(errText));
        QCOMPARE(options->mqtt.username, QString::fromUtf8(user));
        QCOMPARE(options->mqtt.password, QString::fromUtf8(password));
        return;
    }
    QVERIFY(!options);
    QCOMPARE(got, status);
    QVERIFY2(errText.contains(message), qPrintable(errText));
    QVERIFY(!errText.contains(u"s3cret"));
}

void TestMeterLogMqtt::rowsSurviveABrokerRestartOnceAndInOrder()
{
    Broker broker;
    QVERIFY(broker.start());
    const QString topic = QStringLiteral("test/meters/km90-1");
    Subscriber subscriber(broker.port(), topic, true);
    QVERIFY(subscriber.waitSubscribed());

    // The demo meter records about four rows a second.
    Logger meterlog({ QStringLiteral("--demo"), QStringLiteral("--mqtt"), broker.url(topic) });
    QVERIFY(subscriber.waitRows(3));

    // While the broker is away rows keep coming; they wait in meterlog.
    broker.stop();
    QVERIFY(meterlog.waitPrinted(meterlog.printedRows().size() + 4));
    QVERIFY(broker.start());
    QVERIFY(meterlog.waitPrinted(meterlog.printedRows().size() + 4));
    QCOMPARE(meterlog.end(), int(ExitOk));

    // Every row once, in order, the very JSON object jsonl prints.
    const QList<QByteArray> printed = meterlog.printedRows();
    QVERIFY2(waitUntil([&] { return subscriber.liveRows().size() >= printed.size(); }),
        qPrintable(meterlog.err()));
    QCOMPARE(numbers(printed), range(1, printed.size()));
    QCOMPARE(subscriber.liveRows(), printed);
    const QString err = meterlog.err();
    QVERIFY2(err.contains(u"lost the MQTT broker"), qPrintable(err));
    QVERIFY2(err.contains(u"queued rows go out"), qPrintable(err));
    // Online at each connection, offline at the clean end.
    QVERIFY(waitUntil([&] { return subscriber.statuses().endsWith(QByteArray("offline")); }));
    QCOMPARE(subscriber.statuses().count("online"), 2);
}

void TestMeterLogMqtt::lastReadingIsRetainedAndStatusSaysOffline()
{
    Broker broker;
    QVERIFY(broker.start());
    const QString topic = QStringLiteral("test/km90");
    QTemporaryDir dir;
    const QString frames = dir.filePath(QStringLiteral("frames.txt"));
    {
        QFile file(frames);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(km90Power + km90PowerFactor + km90Power);
    }
    Logger meterlog(
        { QStringLiteral("--frames"), QStringLiteral("--mqtt"), broker.url(topic), frames });
    QCOMPARE(meterlog.end(false), int(ExitOk));
    QVERIFY2(meterlog.err().isEmpty(), qPrintable(meterlog.err()));
    QCOMPARE(meterlog.printedRows().size(), 3);

    // A subscriber that comes after the run gets the last row and the state.
    Subscriber late(broker.port(), topic, false);
    QVERIFY(late.waitSubscribed());
    QVERIFY(waitUntil([&] { return late.messages().size() >= 2; }));
    QTest::qWait(200); // nothing more comes
    const QList<Message> got = late.messages();
    QCOMPARE(got.size(), 2);
    for (const Message &m : got) {
        QVERIFY(m.retained);
        if (m.topic == topic)
            QCOMPARE(m.payload, meterlog.printedRows().last());
        else
            QCOMPARE(m.payload, QByteArray("offline"));
    }
}

void TestMeterLogMqtt::willMarksAKilledLoggerOffline()
{
    Broker broker;
    QVERIFY(broker.start());
    const QString topic = QStringLiteral("test/km90");
    Subscriber subscriber(broker.port(), topic, false);
    QVERIFY(subscriber.waitSubscribed());
    Logger meterlog({ QStringLiteral("--demo"), QStringLiteral("--mqtt"), broker.url(topic) });
    QVERIFY(subscriber.waitRows(1));
    QCOMPARE(subscriber.statuses(), QList<QByteArray> { "online" });

    meterlog.process().kill(); // SIGKILL: no goodbye, the broker sends the will
    meterlog.process().waitForFinished(5000);
    QVERIFY(waitUntil([&] { return subscriber.statuses().size() == 2; }));
    QCOMPARE(subscriber.statuses().last(), QByteArray("offline"));
}

void TestMeterLogMqtt::fullQueueDropsTheOldestAndSendsTheRest()
{
    Broker broker;
    QVERIFY(broker.start());
    const QString topic = QStringLiteral("test/km90");
    Subscriber subscriber(broker.port(), topic, true);
    QVERIFY(subscriber.waitSubscribed());
    broker.stop();

    // Ten rows into a queue of three while the broker is away.
    MqttPublisher::Settings settings;
    QString error;
    settings.target = *parseMqttUrl(broker.url(topic), error);
    settings.queueCapacity = 3;
    MqttPublisher publisher(settings);
    QVERIFY2(publisher.start(error), qPrintable(error));
    for (int i = 1; i <= 10; ++i)
        publisher.publish("row " + QByteArray::number(i));
    QVERIFY(publisher.takeNotices().join(u'\n').contains(u"the MQTT queue is full (3 rows)"));

    QVERIFY(broker.start());
    QVERIFY(subscriber.waitRows(3));
    const MqttPublisher::Outcome outcome = publisher.finish(std::chrono::seconds(5));
    QCOMPARE(subscriber.liveRows(), (QList<QByteArray> { "row 8", "row 9", "row 10" }));
    QCOMPARE(outcome.acknowledged, 3u);
    QCOMPARE(outcome.dropped, 7u);
    QCOMPARE(outcome.unsent, 0u);
    const QString notices = publisher.takeNotices().join(u'\n');
    QVERIFY2(notices.contains(u"7 rows were dropped from the full MQTT queue while the broker "
                              "was away"),
        qPrintable(notices));
}

void TestMeterLogMqtt::brokerAwayAtTheEndCostsABoundedWaitAndNoFileRow()
{
    Broker broker; // not started: nothing listens on its port
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("km90.xls"));
    Logger meterlog({ QStringLiteral("--demo"), QStringLiteral("--mqtt"),
        broker.url(QStringLiteral("test/km90")), QStringLiteral("--mqtt-queue"),
        QStringLiteral("3"), QStringLiteral("--output"), file });
    QVERIFY(meterlog.waitPrinted(6));
    QElapsedTimer took;
    took.start();
    QCOMPARE(meterlog.end(), int(ExitOk)); // SIGTERM, like Ctrl-C
    // The end waits about three seconds for the broker, no more.
    QVERIFY2(took.elapsed() < 10000, qPrintable(QString::number(took.elapsed())));

    const qsizetype rows = meterlog.printedRows().size();
    const QString err = meterlog.err();
    QVERIFY2(err.contains(u"cannot reach the MQTT broker"), qPrintable(err));
    QVERIFY2(err.contains(u"the MQTT queue is full (3 rows)"), qPrintable(err));
    QVERIFY2(err.contains(u"3 rows were not confirmed by the MQTT broker within 3 s and are given "
                          "up (the output file has them)"),
        qPrintable(err));
    QVERIFY2(
        err.contains(QStringLiteral("%1 rows in all were dropped").arg(rows - 3)), qPrintable(err));
    // The output file has every row all the same: its header and one line a row.
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll().count("\r\n"), rows + 1);
}

void TestMeterLogMqtt::credentialsReachTheBroker_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("right password") << "pa ss:wörd" << true;
    QTest::newRow("wrong password") << "guess" << false;
}

void TestMeterLogMqtt::credentialsReachTheBroker()
{
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    const QString passwd = QStandardPaths::findExecutable(QStringLiteral("mosquitto_passwd"));
    if (passwd.isEmpty())
        QSKIP("mosquitto_passwd is not installed (Debian package mosquitto)");

    Broker broker;
    const QString users = broker.path(QStringLiteral("users"));
    for (const auto &[user, secret] : { std::pair { "km90-1", "pa ss:wörd" }, { "sub", "sub" } }) {
        QProcess p;
        p.start(passwd,
            QStringList { "-b" } + (QFile::exists(users) ? QStringList {} : QStringList { "-c" })
                + QStringList { users, user, QString::fromUtf8(secret) });
        QVERIFY(p.waitForFinished(10000) && p.exitCode() == 0);
    }
    broker.requirePasswords(users);
    QVERIFY2(broker.start(), qPrintable(broker.log()));
    const QString topic = QStringLiteral("test/km90");
    Subscriber subscriber(broker.port(), topic, false, "sub", "sub");
    QVERIFY(subscriber.waitSubscribed());

    QTemporaryDir dir;
    const QString frames = dir.filePath(QStringLiteral("frames.txt"));
    {
        QFile file(frames);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(km90Power);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("METERLOG_MQTT_USERNAME"), QStringLiteral("km90-1"));
    environment.insert(QStringLiteral("METERLOG_MQTT_PASSWORD"), password);
    Logger meterlog(
        { QStringLiteral("--frames"), QStringLiteral("--mqtt"), broker.url(topic), frames },
        environment);
    QCOMPARE(meterlog.end(false), int(ExitOk));
    const QString err = meterlog.err();
    if (accepted) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(subscriber.waitRows(1));
        QCOMPARE(subscriber.liveRows(), meterlog.printedRows());
    } else {
        QVERIFY2(err.contains(u"refused the connection: Connection Refused: not authori"),
            qPrintable(err));
        QVERIFY(!err.contains(password));
        QVERIFY(subscriber.liveRows().isEmpty());
    }
}

void TestMeterLogMqtt::tlsChecksTheBrokersCertificate_data()
{
    QTest::addColumn<bool>("trustTheCa");
    QTest::newRow("CA given") << true;
    QTest::newRow("system CA store only") << false;
}

void TestMeterLogMqtt::tlsChecksTheBrokersCertificate()
{
    QFETCH(bool, trustTheCa);
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty())
        QSKIP("openssl is not installed (scripts/ensure-packages.sh installs it)");

    // A CA of our own and a certificate for 127.0.0.1 signed by it, for a TLS
    // listener beside the plain one the subscriber uses.
    Broker broker;
    auto openssl = [&](const QStringList &arguments) {
        QProcess p;
        p.setWorkingDirectory(broker.path(QString()));
        p.start(QStringLiteral("openssl"), arguments);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    {
        QFile ext(broker.path(QStringLiteral("ext.cnf")));
        QVERIFY(ext.open(QIODevice::WriteOnly));
        ext.write("subjectAltName=IP:127.0.0.1\n");
    }
    const QStringList ec { "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes" };
    QVERIFY(openssl(QStringList { "req", "-x509" } + ec
        + QStringList {
            "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=test CA" }));
    QVERIFY(openssl(QStringList { "req" } + ec
        + QStringList { "-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1" }));
    QVERIFY(openssl({ "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
        "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "ext.cnf" }));
    const int tlsPort = freePort();
    broker.addConfig("listener " + QByteArray::number(tlsPort) + " 127.0.0.1\n" + "cafile "
        + QFile::encodeName(broker.path("ca.pem")) + "\n" + "certfile "
        + QFile::encodeName(broker.path("server.pem")) + "\n" + "keyfile "
        + QFile::encodeName(broker.path("server.key")) + "\n");
    QVERIFY2(broker.start(), qPrintable(broker.log()));
    QVERIFY(waitUntil([&] { return accepts(tlsPort); }));

    const QString topic = QStringLiteral("test/km90");
    Subscriber subscriber(broker.port(), topic, false);
    QVERIFY(subscriber.waitSubscribed());
    QTemporaryDir dir;
    const QString frames = dir.filePath(QStringLiteral("frames.txt"));
    {
        QFile file(frames);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(km90Power);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (trustTheCa)
        environment.insert(QStringLiteral("METERLOG_MQTT_CAFILE"), broker.path("ca.pem"));
    Logger meterlog({ QStringLiteral("--frames"), QStringLiteral("--mqtt"),
                        QStringLiteral("mqtts://127.0.0.1:%1/%2").arg(tlsPort).arg(topic), frames },
        environment);
    QCOMPARE(meterlog.end(false), int(ExitOk));
    const QString err = meterlog.err();
    if (trustTheCa) {
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QVERIFY(subscriber.waitRows(1));
        QCOMPARE(subscriber.liveRows(), meterlog.printedRows());
    } else {
        QVERIFY2(err.contains(u"certificate verify failed"), qPrintable(err));
        QVERIFY2(err.contains(u"1 rows were not confirmed"), qPrintable(err));
        QVERIFY(subscriber.liveRows().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestMeterLogMqtt)
#include "tst_meterlogmqtt.moc"
