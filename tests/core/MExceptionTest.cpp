#include "TextTestUtil.h"

#include "core/errors/MException.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using thrumwell::test::Readable;

namespace
{
std::vector<std::string> g_traced;

void RecordTrace(const MString& text) noexcept
{
    g_traced.push_back(Readable(text));
}

struct TraceCapture
{
    TraceCapture() : previous(MSetTraceSink(RecordTrace)) { g_traced.clear(); }
    ~TraceCapture() { MSetTraceSink(previous); }
    MTraceSink previous;
};

// An edge as the system writes it: MException first, anything else traced by name.
int EdgeRunning(void (*body)())
{
    try
    {
        body();
        return 0;
    }
    catch (const MException&)
    {
        return 1;
    }
    catch (...)
    {
        MTraceSystemException("MEvent::ExecuteImmediately");
        return 2;
    }
}
} // namespace

TEST(MException, CopyOutlivesTheOriginal)
{
    MException* original = new MException(
        MString::FromCString("ctx"),
        MString::FromCString("a message that is long enough to live in a heap block of its own, not inline"),
        MException::StreamOpen);
    MException copy = *original;
    EXPECT_EQ(copy.GetMessage().GetBuffer(), original->GetMessage().GetBuffer()); // shared, not copied
    delete original;
    EXPECT_EQ(Readable(copy.GetMessage()),
              "a message that is long enough to live in a heap block of its own, not inline");
    EXPECT_EQ(copy.GetMessage().GetRefCount(), 1);
    EXPECT_EQ(Readable(copy.GetContext()), "ctx");
    EXPECT_EQ(copy.GetCode(), 257);
}

TEST(MException, NoMoreDataRaiser)
{
    try
    {
        RaiseNoMoreData();
        FAIL() << "RaiseNoMoreData returned";
    }
    catch (const MException& e)
    {
        EXPECT_TRUE(e.GetContext().IsEmpty());
        EXPECT_EQ(Readable(e.GetMessage()), "No more data in source stream.");
        EXPECT_EQ(e.GetCode(), 256);
    }
}

TEST(MException, EdgeTracesForeignFailuresByName)
{
    TraceCapture capture;
    EXPECT_EQ(EdgeRunning([] { throw std::runtime_error("boom"); }), 2);
    EXPECT_EQ(EdgeRunning([] { throw MException(MString(), "Could not acquire lock.", 0); }), 1);
    EXPECT_EQ(EdgeRunning([] {}), 0);
    ASSERT_EQ(g_traced.size(), 1u);
    EXPECT_EQ(g_traced[0], "SYSTEM EXCEPTION! MEvent::ExecuteImmediately");
}

TEST(MException, TraceWithoutSinkDoesNothing)
{
    const MTraceSink previous = MSetTraceSink(nullptr);
    MTrace("ignored");
    MSetTraceSink(previous);
}
