// The floor this stack allows: one QtWebEngine window that loads one page from a custom
// scheme and answers one call over a web channel. The shell benchmark runs it beside the
// program so both are measured in the same run.
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QFile>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>

namespace {

// Each ping files its promise's resolver under a fresh id, and answered looks it up by that id, so
// overlapping pings can't be mixed up. The first ping stores id 1, and answered(1, "null")
// resolves it with null and drops the entry.
constexpr auto page_html = R"(<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Bare</title></head>
<body><h1>Bare</h1><script>
new QWebChannel(qt.webChannelTransport, (channel) => {
  const bridge = channel.objects.bridge;
  const pending = new Map();
  let next = 1;
  bridge.answered.connect((id, json) => { pending.get(id)(JSON.parse(json)); pending.delete(id); });
  window.__BARE__ = { ping: () => new Promise((resolve) => { const id = next++; pending.set(id, resolve); bridge.ping(id); }) };
});
</script></body></html>)";

class Handler final : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        // The job owns the buffer, which has to outlive this call because the engine reads the
        // reply after it returns.
        auto* body = new QBuffer(job);
        body->setData(page_html);
        job->reply("text/html", body);
    }
};

class Bridge final : public QObject {
    Q_OBJECT
public slots:
    void ping(int id) { emit answered(id, QStringLiteral("null")); }
signals:
    void answered(int id, const QString& json);
};

class Window final : public QWebEngineView {
protected:
    void closeEvent(QCloseEvent* event) override {
        // The close is refused and the window only hidden, so the page stays loaded.
        event->ignore();
        hide();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QWebEngineUrlScheme scheme("bare");
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    // Qt WebEngine takes custom schemes only before the application object exists, so this must
    // stay above it.
    QWebEngineUrlScheme::registerScheme(scheme);
    QApplication app(argc, argv);

    QWebEngineProfile profile;
    Handler handler;
    profile.installUrlSchemeHandler("bare", &handler);
    QFile channel_js(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    channel_js.open(QIODevice::ReadOnly);
    QWebEngineScript script;
    script.setSourceCode(QString::fromUtf8(channel_js.readAll()));
    // Runs before the page's own script, which needs QWebChannel to be defined already.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // The page's script runs in the main world and would not see a class defined in an isolated
    // one.
    script.setWorldId(QWebEngineScript::MainWorld);
    profile.scripts()->insert(script);

    Window window;
    // Declared after the profile so that it is destroyed first, as Qt requires of a page using
    // that profile.
    QWebEnginePage page(&profile);
    QWebChannel channel;
    Bridge bridge;
    // The page finds the object under this same name, as channel.objects.bridge.
    channel.registerObject(QStringLiteral("bridge"), &bridge);
    page.setWebChannel(&channel);
    window.setPage(&page);
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(800, 600);
    window.load(QUrl(QStringLiteral("bare://app/")));
    window.show();
    return QApplication::exec();
}

#include "bare_webengine.moc"
