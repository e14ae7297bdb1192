#pragma once
// Texts of the drive's return codes (the codes of error answers on the serial line) and the
// queue of diagnostic lines that the communication processor fills in its queueing error
// mode; the error window reads the queue line by line, or it is shown at once in one box.
#include <QString>

#include <cstdint>
#include <deque>

namespace tvx {

class Tcomm_error {
public:
    static constexpr int max_lines = 1000;

    Tcomm_error() = default;

    void add_error_message_line(const QString& line);
    bool messages_pending() const { return !m_queue.empty(); }
    // Removes and returns the oldest line; an empty text when the queue is empty.
    QString get_first_message();
    // Shows every queued line in one box (lines ended by CR) and empties the queue.
    void show_messages();
    bool take_clear_request();
    int queued_count() const { return static_cast<int>(m_queue.size()); }

    // Text of a return code given as its hexadecimal characters (as they come on the line).
    static QString get_return_code_text(const QString& code);

private:
    bool m_clear_request = false;
    std::deque<QString> m_queue;
};

}  // namespace tvx
