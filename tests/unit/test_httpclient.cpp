// The HTTP client against a real local peer: what goes on the wire, and that
// every way a request can go wrong comes back as a failed result.
#include "HttpPeer.h"
#include "net/HttpClient.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using tftest::THttpAnswer;
using tftest::THttpPeer;
using tftest::THttpRequest;

namespace
{

class HttpClientTest : public ::testing::Test
{
protected:
    THttpPeer Peer;
    THttpClient Client;
};

QString ClosedPortUrl()
{
    THttpPeer gone;
    return gone.Url(QStringLiteral("/x")); // nothing listens there any more once it is destroyed
}

} // namespace

TEST_F(HttpClientTest, GetSendsFixedHeadersAndReturnsBody)
{
    Peer.Queue(THttpAnswer::Text("hello"));
    QByteArray body;
    ASSERT_TRUE(Client.Get(Peer.Url(QStringLiteral("/actions.php")), body))
        << Client.LastError().toStdString();
    EXPECT_EQ(body, "hello");
    EXPECT_EQ(Client.LastStatus(), 200);
    EXPECT_TRUE(Client.LastError().isEmpty());
    ASSERT_EQ(Peer.Requests().size(), 1);
    const THttpRequest& r = Peer.Requests()[0];
    EXPECT_EQ(r.Method, "GET");
    EXPECT_EQ(r.Target, "/actions.php");
    EXPECT_EQ(r.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT 4.0)");
    EXPECT_EQ(r.Header("Accept"), "text/html, */*");
    EXPECT_FALSE(r.HasHeader("Content-Type"));
    EXPECT_TRUE(r.Body.isEmpty());
}

TEST_F(HttpClientTest, GetIntoDeviceStreamsBodyAndReportsProgress)
{
    QByteArray big(300 * 1024, 'q');
    big[0] = 'A';
    big[big.size() - 1] = 'Z';
    Peer.Queue(THttpAnswer::Text(big));
    QList<QPair<qint64, qint64>> progress;
    QObject::connect(&Client, &THttpClient::Progress, [&](qint64 done, qint64 total) {
        progress.append({done, total});
    });
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Client.Get(Peer.Url(), target));
    EXPECT_EQ(target.data(), big);
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().first, big.size());
    EXPECT_EQ(progress.last().second, big.size());
}

TEST_F(HttpClientTest, PostSendsOnePartPerFieldInOrderWithoutPartContentType)
{
    Peer.Queue(THttpAnswer::Text("OK"));
    const TFormFields fields{
        {"action", "4"}, {"querytype", "0"}, {"reftype", ""}, {"name", "Caf\u00e9 x"}, {"end", ""}};
    QByteArray body;
    ASSERT_TRUE(Client.Post(Peer.Url(QStringLiteral("/actions.php")), fields, body));
    EXPECT_EQ(body, "OK");
    ASSERT_EQ(Peer.Requests().size(), 1);
    const THttpRequest& r = Peer.Requests()[0];
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Header("User-Agent"), THttpClient::UserAgent);
    const QByteArray type = r.Header("Content-Type");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.constData();
    const QByteArray boundary = type.mid(30);
    EXPECT_FALSE(boundary.contains('"'));

    // The body is exactly what the form gives, nothing added per part.
    EXPECT_EQ(r.Body, THttpClient::MultipartBody(fields, boundary));
    QList<tftest::TFormPart> parts;
    ASSERT_TRUE(tftest::ParseMultipart(r, parts));
    ASSERT_EQ(parts.size(), fields.size());
    for (int i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].Name, fields[i].first.toLocal8Bit());
        EXPECT_EQ(parts[i].Value, fields[i].second.toLocal8Bit());
        ASSERT_EQ(parts[i].Headers.size(), 1) << "part " << i;
        EXPECT_EQ(parts[i].Headers[0].first, "Content-Disposition");
        EXPECT_EQ(parts[i].Headers[0].second, "form-data; name=\"" + fields[i].first.toLocal8Bit() + "\"");
    }
}

TEST(HttpClientMultipart, BodyBytesAreExact)
{
    const QByteArray expected = "--B\r\n"
                                "Content-Disposition: form-data; name=\"action\"\r\n\r\n"
                                "1\r\n"
                                "--B\r\n"
                                "Content-Disposition: form-data; name=\"end\"\r\n\r\n"
                                "\r\n"
                                "--B--\r\n";
    EXPECT_EQ(THttpClient::MultipartBody({{"action", "1"}, {"end", ""}}, "B"), expected);
}

TEST_F(HttpClientTest, CookiesAreKeptAndSentBack)
{
    Peer.Queue(THttpAnswer::Text("first").With("Set-Cookie", "sid=abc123; Path=/"));
    Peer.Queue(THttpAnswer::Text("second"));
    Peer.Queue(THttpAnswer::Text("third"));
    QByteArray body;
    ASSERT_TRUE(Client.Get(Peer.Url(QStringLiteral("/a")), body));
    EXPECT_FALSE(Peer.Requests()[0].HasHeader("Cookie"));
    ASSERT_TRUE(Client.Post(Peer.Url(QStringLiteral("/b")), {{"end", ""}}, body));
    ASSERT_TRUE(Client.Get(Peer.Url(QStringLiteral("/c")), body));
    EXPECT_EQ(Peer.Requests()[1].Header("Cookie"), "sid=abc123");
    EXPECT_EQ(Peer.Requests()[2].Header("Cookie"), "sid=abc123");
}

TEST_F(HttpClientTest, RedirectIsFollowedWithCookieOfTheRedirect)
{
    Peer.Queue(THttpAnswer::Redirect("/there").With("Set-Cookie", "hop=1; Path=/"));
    Peer.Queue(THttpAnswer::Text("arrived"));
    QByteArray body;
    ASSERT_TRUE(Client.Get(Peer.Url(QStringLiteral("/here")), body)) << Client.LastError().toStdString();
    EXPECT_EQ(body, "arrived");
    ASSERT_EQ(Peer.Requests().size(), 2);
    EXPECT_EQ(Peer.Requests()[1].Target, "/there");
    EXPECT_EQ(Peer.Requests()[1].Header("Cookie"), "hop=1");
}

TEST_F(HttpClientTest, RedirectedPostBecomesGetExceptFor307)
{
    const TFormFields form{{"action", "1"}, {"end", ""}};
    Peer.Queue(THttpAnswer::Redirect("next", 302)); // relative to /dir/start
    Peer.Queue(THttpAnswer::Text("got"));
    QByteArray body;
    ASSERT_TRUE(Client.Post(Peer.Url(QStringLiteral("/dir/start")), form, body));
    ASSERT_EQ(Peer.Requests().size(), 2);
    EXPECT_EQ(Peer.Requests()[1].Method, "GET");
    EXPECT_EQ(Peer.Requests()[1].Target, "/dir/next");
    EXPECT_TRUE(Peer.Requests()[1].Body.isEmpty());

    Peer.Queue(THttpAnswer::Redirect("/kept", 307));
    Peer.Queue(THttpAnswer::Text("posted"));
    ASSERT_TRUE(Client.Post(Peer.Url(QStringLiteral("/start")), form, body));
    ASSERT_EQ(Peer.Requests().size(), 4);
    EXPECT_EQ(Peer.Requests()[3].Method, "POST");
    EXPECT_EQ(Peer.Requests()[3].Body, Peer.Requests()[2].Body);
    EXPECT_EQ(tftest::FormPairs(Peer.Requests()[3]).size(), 2);
    EXPECT_EQ(body, "posted");
}

TEST_F(HttpClientTest, RedirectLoopFailsAfterTwentyHops)
{
    Peer.SetHandler([](const THttpRequest&) { return THttpAnswer::Redirect("/loop"); });
    QByteArray body;
    EXPECT_FALSE(Client.Get(Peer.Url(QStringLiteral("/loop")), body));
    EXPECT_FALSE(Client.LastError().isEmpty());
    EXPECT_EQ(Peer.Requests().size(), 1 + THttpClient::MaxRedirects);
    EXPECT_FALSE(Client.Busy());
}

TEST_F(HttpClientTest, ErrorStatusFails)
{
    for (int status : {404, 500, 503}) {
        Peer.Queue(THttpAnswer::Text("the body of an error page", status));
        QByteArray body;
        EXPECT_FALSE(Client.Get(Peer.Url(), body)) << status;
        EXPECT_EQ(Client.LastStatus(), status);
        EXPECT_TRUE(Client.LastError().contains(QString::number(status))) << Client.LastError().toStdString();
    }
    Peer.Queue(THttpAnswer::Text("fine"));
    QByteArray body;
    EXPECT_TRUE(Client.Get(Peer.Url(), body));
    EXPECT_TRUE(Client.LastError().isEmpty());
}

TEST_F(HttpClientTest, ReadTimeoutEndsAHangingRequest)
{
    Client.SetReadTimeout(300);
    THttpAnswer hang;
    hang.Hang = true;
    Peer.Queue(hang);
    QElapsedTimer t;
    t.start();
    QByteArray body;
    EXPECT_FALSE(Client.Get(Peer.Url(), body));
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_EQ(Client.LastStatus(), 0);
    EXPECT_FALSE(Client.LastError().isEmpty());

    // A reply slower than nothing but faster than the limit is fine.
    THttpAnswer slow = THttpAnswer::Text("late");
    slow.DelayMs = 100;
    Peer.Queue(slow);
    EXPECT_TRUE(Client.Get(Peer.Url(), body)) << Client.LastError().toStdString();
    EXPECT_EQ(body, "late");
}

TEST_F(HttpClientTest, NoConnectionFails)
{
    QByteArray body;
    EXPECT_FALSE(Client.Get(ClosedPortUrl(), body));
    EXPECT_EQ(Client.LastStatus(), 0);
    EXPECT_FALSE(Client.LastError().isEmpty());
}

TEST_F(HttpClientTest, AddressWithoutHostFailsAtOnce)
{
    QByteArray body;
    for (const QString& url : {QString(), QStringLiteral("/actions.php"), QStringLiteral("ftp://127.0.0.1/x"),
                               QStringLiteral("example/actions.php")}) {
        EXPECT_FALSE(Client.Get(url, body)) << url.toStdString();
        EXPECT_FALSE(Client.LastError().isEmpty());
    }
    EXPECT_TRUE(Peer.Requests().isEmpty());
}

TEST_F(HttpClientTest, ConnectionDroppedMidReplyFails)
{
    THttpAnswer drop = THttpAnswer::Text(QByteArray(5000, 'd'));
    drop.DropAfter = 100;
    Peer.Queue(drop);
    QByteArray body;
    EXPECT_FALSE(Client.Get(Peer.Url(), body));
    EXPECT_FALSE(Client.LastError().isEmpty());
}

TEST_F(HttpClientTest, SecondRequestWhileBusyIsRefusedAtOnce)
{
    THttpAnswer slow = THttpAnswer::Text("slow");
    slow.DelayMs = 300;
    Peer.Queue(slow);
    QList<bool> busyChanges;
    QObject::connect(&Client, &THttpClient::BusyChanged, [&](bool b) { busyChanges.append(b); });
    bool innerResult = true, busyInside = false;
    QTimer::singleShot(50, [&] {
        busyInside = Client.Busy();
        QByteArray inner;
        innerResult = Client.Get(Peer.Url(QStringLiteral("/second")), inner);
    });
    QByteArray body;
    EXPECT_TRUE(Client.Get(Peer.Url(QStringLiteral("/first")), body));
    EXPECT_EQ(body, "slow");
    EXPECT_TRUE(busyInside);
    EXPECT_FALSE(innerResult);
    EXPECT_FALSE(Client.Busy());
    ASSERT_EQ(Peer.Requests().size(), 1);
    EXPECT_EQ(Peer.Requests()[0].Target, "/first");
    EXPECT_EQ(busyChanges, (QList<bool>{true, false}));
}

TEST_F(HttpClientTest, DisconnectAbortsThePendingRequest)
{
    THttpAnswer hang;
    hang.Hang = true;
    Peer.Queue(hang);
    QTimer::singleShot(100, &Client, &THttpClient::Disconnect);
    QElapsedTimer t;
    t.start();
    QByteArray body;
    EXPECT_FALSE(Client.Get(Peer.Url(), body));
    EXPECT_LT(t.elapsed(), 5000);
    EXPECT_FALSE(Client.LastError().isEmpty());
    EXPECT_FALSE(Client.Busy());

    // The client is usable again afterwards.
    Peer.Queue(THttpAnswer::Text("again"));
    EXPECT_TRUE(Client.Get(Peer.Url(), body)) << Client.LastError().toStdString();
    EXPECT_EQ(body, "again");
}

TEST_F(HttpClientTest, BodySizeCapFailsHugeReplies)
{
    constexpr qint64 cap = 1024 * 1024;
    Client.SetMaxBodySize(cap);
    QByteArray body;

    THttpAnswer exact;
    exact.FillerSize = cap;
    Peer.Queue(exact);
    EXPECT_TRUE(Client.Get(Peer.Url(), body)) << Client.LastError().toStdString();
    EXPECT_EQ(body.size(), cap);

    THttpAnswer announced;
    announced.FillerSize = 64 * cap;
    Peer.Queue(announced);
    EXPECT_FALSE(Client.Get(Peer.Url(), body));

    // Without a length the cap still stops the transfer early.
    THttpPeer other;
    THttpAnswer streamed;
    streamed.FillerSize = 64 * cap;
    streamed.SendLength = false;
    other.Queue(streamed);
    EXPECT_FALSE(Client.Get(other.Url(), body));
    EXPECT_LE(body.size(), cap);
    EXPECT_LT(other.BodyBytesSent(), 16 * cap);
}

TEST_F(HttpClientTest, RedirectBodiesAreNeverKept)
{
    QByteArray body;
    THttpAnswer note = THttpAnswer::Redirect("/there");
    note.Body = "<p>moved</p>";
    note.FillerSize = 4096;
    Peer.Queue(note);
    Peer.Queue(THttpAnswer::Text("arrived"));
    ASSERT_TRUE(Client.Get(Peer.Url(QStringLiteral("/here")), body)) << Client.LastError().toStdString();
    EXPECT_EQ(body, "arrived");

    // A redirect whose body is far larger than any socket buffer is left once
    // its headers are in. It is finite, so a client that drains it instead
    // ends too and fails the count below rather than hanging the test.
    THttpPeer bomb;
    bomb.SetHandler([](const THttpRequest& r) {
        if (r.Target == "/there")
            return THttpAnswer::Text("arrived");
        THttpAnswer a = THttpAnswer::Redirect("/there");
        a.Chunked = true;
        a.FillerSize = qint64(2) << 30;
        return a;
    });
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    ASSERT_TRUE(Client.Post(bomb.Url(QStringLiteral("/a")), {{"a", "1"}}, body, 1024))
        << Client.LastError().toStdString();
    EXPECT_EQ(body, "arrived");
    ASSERT_TRUE(Client.Get(bomb.Url(QStringLiteral("/a")), target, 1024)) << Client.LastError().toStdString();
    EXPECT_EQ(target.data(), "arrived");
    EXPECT_EQ(bomb.Requests().size(), 4);
    // What the peer pushed before the close reached it, and no more. How much
    // that is depends on the socket buffers and on how busy the machine is
    // (60 MB was seen under load), so the bound only tells leaving from draining.
    EXPECT_LT(bomb.BodyBytesSent(), qint64(512) << 20);
}

TEST_F(HttpClientTest, ACapForOneRequestLeavesTheOthersTheirs)
{
    Peer.SetHandler([](const THttpRequest&) {
        THttpAnswer a;
        a.FillerSize = 2000;
        return a;
    });
    QByteArray body;
    EXPECT_FALSE(Client.Post(Peer.Url(), {{"a", "1"}}, body, 1999));
    EXPECT_TRUE(body.isEmpty());
    EXPECT_TRUE(Client.Post(Peer.Url(), {{"a", "1"}}, body, 2000)) << Client.LastError().toStdString();
    EXPECT_TRUE(Client.Get(Peer.Url(), body)) << Client.LastError().toStdString();
    EXPECT_EQ(body.size(), 2000);
    Client.SetMaxBodySize(1000);
    EXPECT_FALSE(Client.Get(Peer.Url(), body));
    EXPECT_TRUE(Client.Get(Peer.Url(), body, 4000)) << Client.LastError().toStdString();
}

TEST(HttpClientTls, WorksWithTrustedCaOnly)
{
    THttpPeer peer(THttpPeer::Tls);
    peer.SetHandler([](const THttpRequest&) { return THttpAnswer::Text("secure"); });
    ASSERT_FALSE(THttpPeer::TestCa().isEmpty());
    QByteArray body;
    {
        THttpClient untrusting;
        EXPECT_FALSE(untrusting.Get(peer.Url(QStringLiteral("/s")), body));
        EXPECT_FALSE(untrusting.LastError().isEmpty());
    }
    THttpClient client;
    client.AddTrustedCertificates(THttpPeer::TestCa());
    ASSERT_TRUE(client.Get(peer.Url(QStringLiteral("/s")), body)) << client.LastError().toStdString();
    EXPECT_EQ(body, "secure");
    ASSERT_TRUE(client.Post(peer.Url(QStringLiteral("/s")), {{"action", "1"}, {"end", ""}}, body));
    EXPECT_EQ(tftest::FormPairs(peer.Requests().last()).size(), 2);
}

TEST(HttpClientTls, RedirectFromHttpsToHttpIsRefused)
{
    THttpPeer plain;
    plain.SetHandler([](const THttpRequest&) { return THttpAnswer::Text("downgraded"); });
    THttpPeer secure(THttpPeer::Tls);
    secure.Queue(THttpAnswer::Redirect(plain.Url(QStringLiteral("/x")).toLatin1()));
    THttpClient client;
    client.AddTrustedCertificates(THttpPeer::TestCa());
    QByteArray body;
    EXPECT_FALSE(client.Get(secure.Url(), body));
    EXPECT_EQ(secure.Requests().size(), 1);
    EXPECT_TRUE(plain.Requests().isEmpty());
}

TEST_F(HttpClientTest, CredentialsInTheAddressAnswerABasicChallenge)
{
    const QByteArray expected = "Basic " + QByteArray("op:s3cret").toBase64();
    Peer.SetHandler([&](const THttpRequest& r) {
        return r.Header("Authorization") == expected ? THttpAnswer::Text("welcome")
                                                     : THttpAnswer::Challenge("site");
    });
    const QString withCredentials =
        QStringLiteral("http://op:s3cret@127.0.0.1:%1/actions.php").arg(Peer.Port());
    QByteArray body;
    ASSERT_TRUE(Client.Get(withCredentials, body)) << Client.LastError().toStdString();
    EXPECT_EQ(body, "welcome");
    ASSERT_GE(Peer.Requests().size(), 1);
    EXPECT_EQ(Peer.Requests().last().Target, "/actions.php");

    THttpClient anonymous;
    EXPECT_FALSE(anonymous.Get(Peer.Url(QStringLiteral("/actions.php")), body));
    EXPECT_EQ(anonymous.LastStatus(), 401);

    THttpClient wrong;
    EXPECT_FALSE(wrong.Get(QStringLiteral("http://op:nope@127.0.0.1:%1/").arg(Peer.Port()), body));
    EXPECT_EQ(wrong.LastStatus(), 401);
}

TEST_F(HttpClientTest, CredentialsAreNotOfferedToARedirectTarget)
{
    THttpPeer elsewhere;
    elsewhere.SetHandler([](const THttpRequest&) { return THttpAnswer::Challenge("other"); });
    Peer.Queue(
        THttpAnswer::Redirect(QStringLiteral("http://localhost:%1/").arg(elsewhere.Port()).toLatin1()));
    QByteArray body;
    EXPECT_FALSE(Client.Get(QStringLiteral("http://op:s3cret@127.0.0.1:%1/").arg(Peer.Port()), body));
    for (const THttpRequest& r : elsewhere.Requests())
        EXPECT_FALSE(r.HasHeader("Authorization"));
}

TEST_F(HttpClientTest, DestroyingTheClientMidRequestEndsTheWaitSafely)
{
    THttpAnswer hang;
    hang.Hang = true;
    Peer.Queue(hang);
    auto* client = new THttpClient;
    QTimer::singleShot(100, [client] { delete client; });
    QByteArray body = "stale";
    EXPECT_FALSE(client->Get(Peer.Url(), body));
    EXPECT_TRUE(body.isEmpty());
}
