/*
 * Stands in for modal dialogs in headless runs. A request records its options and queues its
 * callback, and an answer supplied by a test is queued too. run_pending_dialogs pairs the oldest
 * waiting callback with the oldest answer, per dialog kind, so either side may come first.
 * Callbacks are posted to the loop rather than called, so none runs inside the call that asked or
 * answered.
 */
#include "platform/headless/headless.h"

namespace headless {

void Platform::message_dialog(fw::MessageDialogOptions const& options, std::function<void(bool)> done)
{
    m_message_dialogs.push_back(options);
    m_waiting_message.push_back(std::move(done));
    run_pending_dialogs();
}

void Platform::file_dialog(
    fw::FileDialogOptions const& options, std::function<void(std::optional<std::vector<std::filesystem::path>>)> done)
{
    m_file_dialogs.push_back(options);
    m_waiting_file.push_back(std::move(done));
    run_pending_dialogs();
}

void Platform::answer_message_dialog(bool answer)
{
    m_message_answers.push_back(answer);
    run_pending_dialogs();
}

void Platform::answer_file_dialog(std::optional<std::vector<std::filesystem::path>> answer)
{
    m_file_answers.push_back(std::move(answer));
    run_pending_dialogs();
}

void Platform::run_pending_dialogs()
{
    // Stops as soon as either queue is empty. Unmatched answers wait for the next request.
    while (!m_waiting_message.empty() && !m_message_answers.empty()) {
        auto done = std::move(m_waiting_message.front());
        m_waiting_message.pop_front();
        bool answer = m_message_answers.front();
        m_message_answers.pop_front();
        post([done = std::move(done), answer] { done(answer); });
    }
    while (!m_waiting_file.empty() && !m_file_answers.empty()) {
        auto done = std::move(m_waiting_file.front());
        m_waiting_file.pop_front();
        auto answer = std::move(m_file_answers.front());
        m_file_answers.pop_front();
        post([done = std::move(done), answer = std::move(answer)] { done(answer); });
    }
}

}
