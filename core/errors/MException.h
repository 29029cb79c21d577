#pragma once

// The one failure type of the system. Low-level code throws it; every method that faces the
// host, the window system, the drawer, a worker thread or an event handler catches everything
// at its edge (an MException first, anything else through MTraceSystemException).

#include "core/text/MString.h"

#include <cstdint>

class MFormatter;

class MException
{
public:
    // Classes of failure carried in the code.
    enum Code : int32_t
    {
        General = 0,
        NotImplemented = 1,
        InvalidArgument = 2,
        StreamData = 256,
        StreamOpen = 257,
        StreamNotInitialized = 258,
        Network = 512,
        HttpProtocol = 513,
        GraphicsDevice = 768,
    };

    MException(const MString& context, const MString& message, int32_t code = General);
    // The message is the formatter's result; give it all its arguments first. Defined beside
    // the formatter (core/text/MFormatter.cpp).
    MException(const MString& context, const MFormatter& formatter, int32_t code = General);
    MException(const MException& other) = default;
    MException& operator=(const MException& other) = default;
    virtual ~MException();

    const MString& GetContext() const { return m_context; }
    const MString& GetMessage() const { return m_message; }
    int32_t GetCode() const { return m_code; }

private:
    MString m_context;
    MString m_message;
    int32_t m_code;
};

// The trace hook: receives the text of every unexpected failure caught at an edge. It does
// nothing unless a sink is installed; it never throws and may be called from any thread.
void MTrace(const MString& text) noexcept;
using MTraceSink = void (*)(const MString& text) noexcept;
// Installs a sink (null removes it) and returns the previous one.
MTraceSink MSetTraceSink(MTraceSink sink) noexcept;

// The second step of the edge convention: hands "SYSTEM EXCEPTION! <where>" to MTrace, where
// is the catching method written as "Class::Method" (or a plain function name).
void MTraceSystemException(const char* where);

// Throws "No more data in source stream." (code 256).
[[noreturn]] void RaiseNoMoreData();
