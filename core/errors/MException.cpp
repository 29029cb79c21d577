#include "core/errors/MException.h"

#include <atomic>

namespace
{
std::atomic<MTraceSink> g_traceSink{nullptr};
}

MException::MException(const MString& context, const MString& message, int32_t code)
    : m_context(context), m_message(message), m_code(code)
{}

MException::~MException() = default;

void MTrace(const MString& text) noexcept
{
    if (MTraceSink sink = g_traceSink.load(std::memory_order_acquire))
        sink(text);
}

MTraceSink MSetTraceSink(MTraceSink sink) noexcept
{
    return g_traceSink.exchange(sink, std::memory_order_acq_rel);
}

void MTraceSystemException(const char* where)
{
    MString text = "SYSTEM EXCEPTION! ";
    text.Append(MTextRef::Narrow(where, MTextLength(where)));
    MTrace(text);
}

void RaiseNoMoreData()
{
    throw MException(MString(), "No more data in source stream.", MException::StreamData);
}
