/*
 * Watches start-up for a page that never loads. A detached thread sleeps through WATCHDOG_STAGES,
 * and while PAGE_READY is still false it asks the user on the main thread whether to open
 * WEBVIEW2_DOWNLOAD_PAGE or keep waiting. The dialog uses the first preferred language that the
 * texts table has. WatchLink is the state this thread shares with the application: it holds the
 * App pointer that stop clears, it wakes sleeps and answer waits, and it carries the dialog's
 * answer back. start_watchdog records each link in a global list so that stop_watchdogs can cut
 * them all when the loop ends.
 */
#include "program/watchdog.h"

#include "framework/components/dialog.h"
#include "framework/components/opener.h"
#include "framework/fatal.h"
#include "framework/thread.h"
#include "program/commands.h"

namespace lumivane {

// There are eight rows, looked up by primary language code. The first row, English, is the
// fallback.
std::array<StartupTexts, 8> const DESKTOP_STARTUP_TEXTS { {
    { "en", "Lumivane can't show its window",
        "Lumivane is running, but its window still hasn't loaded. It's drawn by Microsoft Edge WebView2, which may be "
        "missing or damaged on this PC.\n\nGet WebView2 from Microsoft, install it, then open Lumivane again. If the "
        "window is still empty, uninstall Lumivane and install it again.",
        "Get WebView2", "Keep waiting" },
    { "de", "Lumivane kann sein Fenster nicht anzeigen",
        "Lumivane läuft, aber sein Fenster ist immer noch nicht geladen. Es wird von Microsoft Edge WebView2 "
        "dargestellt, das auf diesem PC fehlen oder beschädigt sein könnte.\n\nLade WebView2 bei Microsoft herunter, "
        "installiere es und öffne Lumivane dann erneut. Bleibt das Fenster leer, deinstalliere Lumivane und "
        "installiere es neu.",
        "WebView2 herunterladen", "Weiter warten" },
    { "es", "Lumivane no puede mostrar su ventana",
        "Lumivane está abierto, pero su ventana todavía no se ha cargado. La dibuja Microsoft Edge WebView2, que "
        "puede faltar o estar dañado en este PC.\n\nDescarga WebView2 de Microsoft, instálalo y vuelve a abrir "
        "Lumivane. Si la ventana sigue vacía, desinstala Lumivane y vuelve a instalarlo.",
        "Descargar WebView2", "Seguir esperando" },
    { "fr", "Lumivane ne peut pas afficher sa fenêtre",
        "Lumivane est ouvert, mais sa fenêtre ne s’est toujours pas chargée. Elle est affichée par Microsoft Edge "
        "WebView2, qui est peut-être absent ou endommagé sur ce PC.\n\nTéléchargez WebView2 chez Microsoft, "
        "installez-le, puis rouvrez Lumivane. Si la fenêtre reste vide, désinstallez Lumivane et réinstallez-le.",
        "Obtenir WebView2", "Continuer d’attendre" },
    { "it", "Lumivane non riesce a mostrare la sua finestra",
        "Lumivane è in esecuzione, ma la sua finestra non si è ancora caricata. A disegnarla è Microsoft Edge "
        "WebView2, che su questo PC potrebbe mancare o essere danneggiato.\n\nScarica WebView2 da Microsoft, "
        "installalo e poi riapri Lumivane. Se la finestra resta vuota, disinstalla Lumivane e installalo di nuovo.",
        "Scarica WebView2", "Continua ad aspettare" },
    { "ja", "Lumivane のウィンドウを表示できません",
        "Lumivane は起動していますが、ウィンドウの読み込みが終わっていません。ウィンドウの表示には Microsoft Edge "
        "WebView2 を使っていますが、この PC では見つからないか、壊れている可能性があります。\n\nMicrosoft から "
        "WebView2 を入手してインストールし、Lumivane を開き直してください。それでもウィンドウが空のままなら、"
        "Lumivane をアンインストールしてからもう一度インストールしてください。",
        "WebView2 を入手", "このまま待つ" },
    { "pt", "O Lumivane não consegue mostrar a janela",
        "O Lumivane está aberto, mas a janela ainda não carregou. Ela é exibida pelo Microsoft Edge WebView2, que "
        "pode estar faltando ou danificado neste PC.\n\nBaixe o WebView2 da Microsoft, instale e abra o Lumivane de "
        "novo. Se a janela continuar vazia, desinstale o Lumivane e instale-o novamente.",
        "Baixar o WebView2", "Continuar esperando" },
    { "vi", "Lumivane không thể hiển thị cửa sổ",
        "Lumivane đang chạy nhưng cửa sổ vẫn chưa tải xong. Cửa sổ được hiển thị bằng Microsoft Edge WebView2, có thể "
        "bị thiếu hoặc bị hỏng trên máy tính này.\n\nHãy tải WebView2 từ Microsoft, cài đặt rồi mở lại Lumivane. Nếu "
        "cửa sổ vẫn trống, hãy gỡ cài đặt Lumivane rồi cài lại.",
        "Tải WebView2", "Tiếp tục chờ" },
} };

StartupTexts const& startup_texts_for(std::vector<std::string> const& languages)
{
    for (auto const& name : languages) {
        // Only the primary subtag counts, lower-cased in ASCII: "pt-BR" gives "pt" and "DE_at"
        // gives "de". A name with no "-" or "_" is used whole.
        std::string primary = name.substr(0, name.find_first_of("-_"));
        for (auto& c : primary)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        for (auto const& row : DESKTOP_STARTUP_TEXTS)
            if (primary == row.code)
                return row;
    }
    // This is reached when no language matches, and also for an empty list.
    return DESKTOP_STARTUP_TEXTS[0];
}

WatchLink::WatchLink(fw::App& app)
    : m_app(&app)
{
}

bool WatchLink::with_app(std::function<void(fw::App&)> const& use)
{
    // m_use is held for the whole call, so stop cannot clear the pointer while use runs. m_lock is
    // held only to read m_app, so sleep and wait_for_answer are not kept waiting by a long use.
    std::lock_guard in_use(m_use);
    fw::App* app;
    {
        std::lock_guard guard(m_lock);
        app = m_app;
    }
    if (!app)
        return false;
    use(*app);
    return true;
}

void WatchLink::stop()
{
    // Taking m_use first makes stop wait for any with_app call in progress. Once stop returns, no
    // later use can see the application.
    std::lock_guard in_use(m_use);
    {
        std::lock_guard guard(m_lock);
        m_app = nullptr;
    }
    m_wake.notify_all();
}

bool WatchLink::stopped()
{
    std::lock_guard guard(m_lock);
    return !m_app;
}

bool WatchLink::sleep(std::chrono::seconds time)
{
    std::unique_lock guard(m_lock);
    // wait_for returns the predicate's value, so the negation gives true when the full time passed
    // without a stop, and false when stop cut the sleep short.
    return !m_wake.wait_for(guard, time, [&] { return !m_app; });
}

void WatchLink::answer(bool primary)
{
    {
        std::lock_guard guard(m_lock);
        // An earlier answer that has not been taken yet is overwritten.
        m_answer = primary;
    }
    m_wake.notify_all();
}

std::optional<bool> WatchLink::wait_for_answer()
{
    std::unique_lock guard(m_lock);
    // If a stop and an answer have both happened, the stop wins and the answer is dropped.
    m_wake.wait(guard, [&] { return m_answer || !m_app; });
    if (!m_app)
        return std::nullopt;
    auto answer = m_answer;
    // The answer is cleared so that the next dialog waits for a fresh one.
    m_answer.reset();
    return answer;
}

WebView2Watchdog::WebView2Watchdog(std::shared_ptr<WatchLink> link, Sleeper sleep)
    : m_link(std::move(link))
    , m_sleep(std::move(sleep))
{
}

std::optional<bool> WebView2Watchdog::ask(fw::MessageDialogOptions const& options) const
{
    // Not Dialog::ask: its wait would hold the application past the end of the program.
    bool posted = m_link->with_app([&](fw::App& app) {
        // The posted task and the dialog's callback each hold a share of the link, so answer
        // always has a live link to write to, however late the dialog is answered. If with_app
        // returns false, the link was stopped and nothing is posted.
        app.post([&app, options, link = m_link] {
            fw::Dialog::show_message(app, options, [link](bool primary) { link->answer(primary); });
        });
    });
    if (!posted)
        return std::nullopt;
    return m_link->wait_for_answer();
}

void WebView2Watchdog::operator()() const
{
    for (auto stage : WATCHDOG_STAGES) {
        // Either a sleeper that reports a stop or a link already stopped ends the thread without a
        // dialog.
        if (!m_sleep(stage) || m_link->stopped())
            return;
        if (PAGE_READY.load(std::memory_order_acquire))
            return;
        // Chosen anew for each dialog: the user may change languages in between.
        std::vector<std::string> languages;
        // preferred_languages is read through run_on_main, on the main thread. A false result from
        // with_app means the link was stopped.
        if (!m_link->with_app([&](fw::App& app) { app.run_on_main([&] { languages = app.preferred_languages(); }); }))
            return;
        auto const& texts = startup_texts_for(languages);
        fw::MessageDialogOptions options;
        options.title = texts.title;
        options.message = texts.message;
        options.level = fw::MessageLevel::Warning;
        options.ok_label = texts.primary;
        options.cancel_label = texts.secondary;
        auto primary = ask(options);
        // The thread ends if the link stopped while the dialog was open, or if the page appeared
        // meanwhile. The primary button opens the download page and ends the thread; the secondary
        // one goes on to the next stage.
        if (!primary || PAGE_READY.load(std::memory_order_acquire))
            return;
        if (*primary) {
            m_link->with_app([](fw::App& app) { (void)fw::Opener::open_url(app, WEBVIEW2_DOWNLOAD_PAGE); });
            return;
        }
    }
}

namespace {

// g_lock guards g_running and g_sleeper. The list holds weak references, so it does not keep links
// alive; each link lives as long as its thread and any dialog callbacks still hold it.
std::mutex g_lock;
std::vector<std::weak_ptr<WatchLink>> g_running;
Sleeper g_sleeper;

// The watchdog thread's stack: the platform's common default for spawned threads.
constexpr size_t WATCHDOG_STACK = 2 * 1024 * 1024;

}

void start_watchdog(fw::App& app)
{
    auto link = std::make_shared<WatchLink>(app);
    Sleeper sleep;
    {
        std::lock_guard guard(g_lock);
        // Expired entries are pruned at each start, so the list does not grow with finished
        // watchdogs.
        std::erase_if(g_running, [](auto const& weak) { return weak.expired(); });
        g_running.push_back(link);
        sleep = g_sleeper;
    }
    // The sleeper is copied under g_lock when the watchdog starts, so later calls to
    // set_watchdog_sleeper do not reach this watchdog. Without one set, the default waits on the
    // link itself, and stop wakes it at once.
    if (!sleep)
        sleep = [link](std::chrono::seconds time) { return link->sleep(time); };
    // Never joined: stop_watchdogs cuts the link, and the thread ends at its next step.
    WebView2Watchdog body(link, std::move(sleep));
    if (!fw::run_thread(WATCHDOG_STACK, "watchdog", fw::ThreadEnd::Detached, std::move(body)))
        fw::fatal("failed to spawn thread");
}

void stop_watchdogs()
{
    // Strong references are copied out under g_lock, and stop is called only after the lock is
    // released. This way, waiting in stop for a with_app call in progress never holds g_lock.
    std::vector<std::shared_ptr<WatchLink>> running;
    {
        std::lock_guard guard(g_lock);
        for (auto const& weak : g_running)
            if (auto link = weak.lock())
                running.push_back(link);
        g_running.clear();
    }
    for (auto const& link : running)
        link->stop();
}

void set_watchdog_sleeper(Sleeper sleeper)
{
    std::lock_guard guard(g_lock);
    // This applies only to watchdogs started afterwards, and an empty sleeper brings back the
    // default wait on the link.
    g_sleeper = std::move(sleeper);
}

}
