#include "SmokeCall.h"

#include "network/CMDDelegate.h"
#include "network/CMDHelper.h"

#include "foundation/RunLoop.h"

#include <memory>
#include <string>

namespace {

class Answer : public CMDDelegate {
public:
    void CMDCallback(CMDHelper* /*helper*/, const fnd::Value& data, const std::string& /*cmd*/) override
    {
        answer.reply = data;
        answer.answered = true;
    }
    SmokeAnswer answer;
};

} // namespace

bool turnUntil(const std::function<bool()>& done, double seconds)
{
    auto& loop = fnd::RunLoop::main();
    const double deadline = loop.now() + seconds;
    while (!done() && loop.now() < deadline)
        if (!loop.runUntil(deadline))
            break;
    return done();
}

SmokeAnswer ask(const std::function<CMDs::Helper(const CMDs::Delegate&)>& start)
{
    auto delegate = std::make_shared<Answer>();
    const auto helper = start(delegate);
    turnUntil([&] { return delegate->answer.answered; }, 60);
    helper->cancelConnect();
    return delegate->answer;
}
