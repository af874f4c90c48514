#pragma once

// The transfers that hold the status bar's network activity indicator: it shows while any holds it.
// Thread-safe; the indicator itself changes on the main thread.
class NetworkActivity {
public:
    static void begin();
    static void end();
    static int count();

    // One transfer's hold: taken at most once, given back when released or destroyed.
    class Hold {
    public:
        Hold() = default;
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

        void take()
        {
            if (!m_held) {
                m_held = true;
                begin();
            }
        }
        void release()
        {
            if (m_held) {
                m_held = false;
                end();
            }
        }

    private:
        bool m_held {false};
    };
};
