// The routing graph of the modular host: the grid of lanes and rows, with each processor's
// routing, turned into the ordered node list, the lane buffer each node reads and writes, the
// output mix list, the input pass-through flags and the per-row latency compensation. Built
// whole, outside the audio path, under the host's processing and state locks; the audio path
// only walks it (MAudioPluginModularProcess.cpp).
//
// Each lane has two buffer halves: readers of a lane read its current half, a writer writes
// the other one and the lane flips after the row, so the processors of one row all see the
// lanes as they were before the row, without copies.

#include "modular/host/MAudioPluginModular.h"

#include <algorithm>
#include <bit>

namespace
{
uint64_t Bit(int32_t lane)
{
    return uint64_t(1) << lane;
}

// Buffer capacity for a length: the length itself up to 2 samples, else the next power of two.
size_t LaneCapacity(int32_t length)
{
    return length <= 2 ? size_t(length) : std::bit_ceil(size_t(length));
}

// Working state of one lane during the top-down pass of a build.
struct LaneState
{
    bool fromInput = true; // origin: a plug-in input (code) or the lane buffer
    int32_t code = -1;
    bool written = false;
    int32_t half = 0;
    MAudioPluginModular::ProcessingNode* writer = nullptr;
    int32_t writerOutput = 0;
    int32_t writerLatency = 0;
    bool readMark = false;
};
} // namespace

float* MAudioPluginModular::SlotBuffer(const LaneSlots& slots, int32_t stride, int32_t lane, int32_t channel,
                                       int32_t half)
{
    const size_t slot = size_t(lane) * size_t(stride) + size_t(channel);
    return slot < slots.slots.size() ? slots.slots[slot].half[half] : nullptr;
}

float* MAudioPluginModular::LaneBuffer(int32_t lane, int32_t channel, int32_t half)
{
    return SlotBuffer(laneBuffers, laneStride, lane, channel, half);
}

bool MAudioPluginModular::SizeLaneSlots(LaneSlots& lanes, int32_t laneCount, int32_t channels, int32_t stride,
                                        int32_t length)
{
    const int32_t perLane = std::max(channels, stride);
    const size_t count = size_t(laneCount) * size_t(perLane);
    // Halves start on whole pages, so that a dropped channel gives its pages back.
    const size_t pageSamples = MPageRoom::PageBytes() / sizeof(float);
    const size_t capacity = (LaneCapacity(length) + pageSamples - 1) / pageSamples * pageSamples;
    const size_t halfBytes = lanes.capacity * sizeof(float);
    std::vector<LaneSlot> before = lanes.slots;
    if (count * 2 * lanes.capacity * sizeof(float) > lanes.room.Size() || capacity > lanes.capacity)
    {
        // A larger room: the halves in use keep what they held, the rest reads as zeros.
        const size_t grown = std::max(capacity, lanes.capacity);
        MPageRoom room(std::max(count, lanes.slots.size()) * 2 * grown * sizeof(float));
        auto* base = static_cast<float*>(room.Data());
        for (size_t i = 0; i < lanes.slots.size(); ++i)
            for (int32_t h = 0; h < 2; ++h)
                if (float* old = lanes.slots[i].half[h])
                {
                    float* moved = base + (i * 2 + size_t(h)) * grown;
                    std::copy(old, old + lanes.length, moved);
                    lanes.slots[i].half[h] = moved;
                }
        lanes.room = std::move(room);
        lanes.capacity = grown;
    }
    else
        // Slots past the new count lose their contents, as dropped channels do below.
        for (size_t i = count; i < lanes.slots.size(); ++i)
            lanes.room.Discard(i * 2 * halfBytes, 2 * halfBytes);
    lanes.slots.resize(count);
    auto* base = static_cast<float*>(lanes.room.Data());
    for (size_t i = 0; i < count; ++i)
    {
        LaneSlot& slot = lanes.slots[i];
        const bool active = int32_t(i % size_t(perLane)) < channels;
        for (int32_t h = 0; h < 2; ++h)
            if (active && !slot.half[h])
                slot.half[h] = base + (i * 2 + size_t(h)) * lanes.capacity;
            else if (!active && slot.half[h])
            {
                lanes.room.Discard(size_t(slot.half[h] - base) * sizeof(float),
                                   lanes.capacity * sizeof(float));
                slot.half[h] = nullptr;
            }
    }
    lanes.length = std::max(lanes.length, size_t(length));
    bool moved = before.size() != lanes.slots.size();
    for (size_t i = 0; !moved && i < before.size(); ++i)
        moved = before[i].half[0] != lanes.slots[i].half[0] || before[i].half[1] != lanes.slots[i].half[1];
    return moved;
}

void MAudioPluginModular::SetupLaneBuffers(int32_t lanes, int32_t channels, int32_t stride, int32_t length)
{
    if (SizeLaneSlots(laneBuffers, lanes, channels, stride, length))
        ++laneBufferGeneration;
    laneStride = std::max(channels, stride);
    laneLength = length;
    laneChannels = channels;
}

int32_t MAudioPluginModular::Processor::InputLane(int32_t i, int32_t columnLane, int32_t previous) const
{
    // The mask of UpdateRouting and the buffers of the build follow this one rule, so that the
    // lanes a node reads are the lanes the graph keeps needed for it.
    int32_t lane = inputIndex[size_t(i)];
    if (lane < 0)
        lane = lane == -1 && i > 0 && type->defaultInputCount == 2 ? previous : columnLane;
    return lane < int32_t(inputIndex.size()) ? lane : columnLane;
}

void MAudioPluginModular::Setup_Locked()
{
    MAudioPluginModuleHost::Setup_Locked();
    const int32_t channels = std::max(2, processingChannelCount);
    const int32_t length = std::max(1024, maxBlockSize);
    sendChannels.resize(kSendChannelCount);
    // A send is written before it is read in every block, so its room is only address room
    // until a processor sends into it; a set-up gives the written pages back.
    const size_t sendBytes = size_t(kSendChannelCount) * size_t(channels) * size_t(length) * sizeof(float);
    if (sendRoom.Size() < sendBytes || sendRoom.Size() >= 2 * sendBytes + MPageRoom::PageBytes())
        sendRoom = MPageRoom(sendBytes);
    else
        sendRoom.Discard(0, sendRoom.Size());
    float* sendBuffer = static_cast<float*>(sendRoom.Data());
    for (int32_t index = 0; index < kSendChannelCount; ++index)
    {
        SendChannel& send = sendChannels[size_t(index)];
        send.count = send.channels = 0;
        send.buffers.resize(size_t(channels));
        // The send is the capture of its signal source: the end-of-block feed hands it to the
        // editor's analyzers and meters.
        MSampleCapture& capture = workSetupRecord->captures[index];
        capture.samples = capture.secondCount = 0;
        capture.channels.clear();
        for (float*& buffer : send.buffers)
        {
            buffer = sendBuffer;
            sendBuffer += length;
            capture.channels.push_back(buffer);
        }
    }
    scratch.assign(size_t(length), 0.0f);
    silence.assign(size_t(length), 0.0f);
    placedInputs = kNothingPlaced; // the tables may name the scratch buffer
    SetupLaneBuffers(laneCount, channels, channelStride, length);
    BuildProcessingGraph(false);
}

void MAudioPluginModular::TouchRoutedBuffers()
{
    const size_t bytes = size_t(std::max(laneLength, 0)) * sizeof(float);
    for (const auto& node : nodes)
    {
        for (const std::vector<float*>* table : {&node->inputTable, &node->outputTable})
            for (const float* buffer : *table)
                laneBuffers.room.Touch(buffer, bytes);
        if (node->laneDelays)
            for (const float* buffer : node->laneDelays->buffers)
                laneBuffers.room.Touch(buffer, bytes);
        const int32_t send = node->processor->feedbackChannel;
        if (send >= 0 && size_t(send) < sendChannels.size())
            for (const float* buffer : sendChannels[size_t(send)].buffers)
                sendRoom.Touch(buffer, bytes);
    }
    for (const OutputMixRecord& mix : outputMix)
        for (int32_t ch = 0; ch < laneChannels; ++ch)
            laneBuffers.room.Touch(LaneBuffer(mix.sourceLane, ch, mix.sourceHalf), bytes);
}

void MAudioPluginModular::ClearGraph()
{
    nodes.clear();
    steps.clear();
    outputMix.clear();
    processingOrder.clear();
    outputCovered.clear();
    hostInputSlots.clear();
    hostOutputSlots.clear();
    placedInputs = kNothingPlaced;
    finishIdleBuses = -1;
    inputPassThrough.assign(size_t(laneCount), 1);
    latencyFlag = false;
}

void MAudioPluginModular::BuildProcessingGraph(bool setup)
{
    if (laneBuffers.slots.empty())
        return;
    int32_t idle = 0;
    if (!buildFlag.compare_exchange_strong(idle, 1))
    {
        // A request from inside the running build (the host's own set-up) has nothing new to
        // say; one from another thread (an "Enabled" switch) must not be lost.
        if (buildThread.load() != std::this_thread::get_id())
            pendingBuild.fetch_or(setup ? 3 : 1);
        return;
    }
    for (;;)
    {
        buildThread.store(std::this_thread::get_id());
        {
            MLockGuard processing(GetProcessingLock());
            MLockGuard state(GetStateLock());
            BuildGraph_Locked(setup);
            for (int32_t pending; (pending = pendingBuild.exchange(0)) != 0;)
                BuildGraph_Locked((pending & 2) != 0);
        }
        buildThread.store(std::thread::id());
        buildFlag.store(0);
        // A request that came after the last look but before the flag was down.
        const int32_t pending = pendingBuild.exchange(0);
        idle = 0;
        if (pending == 0 || !buildFlag.compare_exchange_strong(idle, 1))
            return;
        setup = (pending & 2) != 0;
    }
}

void MAudioPluginModular::BuildGraph_Locked(bool setup)
{
    const int32_t lanes = laneCount, rows = rowCount;
    const int32_t cpb = channelStride;
    const int32_t activeChannels = std::clamp(processingChannelCount, 1, cpb);
    // Lane buffers hold at least two channels: a mono block's second pointer still has one.
    const int32_t pointerChannels = std::min(std::max(activeChannels, 2), cpb);
    const int32_t ib = inputBusCount;

    ClearGraph();
    std::fill(inputPassThrough.begin(), inputPassThrough.end(), uint8_t(0));
    graphChannels = activeChannels;
    graphStride = cpb;

    bool anyActive = false;
    for (auto& base : processors)
    {
        auto& p = static_cast<Processor&>(*base);
        p.active = p.IsEnabled();
        anyActive = anyActive || p.active;
    }
    if (!anyActive)
    {
        std::fill(inputPassThrough.begin(), inputPassThrough.end(), uint8_t(1));
        chainLatency = 0;
        graphVersion.fetch_add(1);
        return;
    }

    const auto cell = [&](int32_t lane, int32_t row) -> Processor* {
        Processor* p = grid[size_t(lane)][size_t(row)];
        return p && p->active ? p : nullptr;
    };
    const auto declaresInputs = [](const Processor& p) { return p.type->defaultInputCount != 0; };

    // The buses each module was last set up with: the routing below assigns new ones.
    std::vector<std::pair<const MAudioPlugin*, std::pair<int32_t, int32_t>>> busesBefore;
    busesBefore.reserve(processors.size());
    for (auto& base : processors)
    {
        const MAudioPlugin& m = base->GetModule();
        busesBefore.push_back({&m, {m.inputBusCount.Get(), m.outputBusCount.Get()}});
    }
    std::vector<uint64_t> needed(size_t(rows + 1)), stolen(size_t(rows + 1)), written(size_t(rows + 1));
    uint64_t outputLanes = 0;
    for (int32_t lane = 0; lane < lanes; ++lane)
        if (laneOutputFlags[size_t(lane)])
            outputLanes |= Bit(lane);
    needed[size_t(rows)] = outputLanes;

    // Needed lanes, bottom up: a processor whose outputs nobody needs contributes nothing.
    const auto neededPass = [&] {
        for (int32_t r = rows - 1; r >= 0; --r)
        {
            uint64_t in = 0, steal = 0, wr = 0;
            for (int32_t lane = 0; lane < lanes; ++lane)
                if (Processor* p = cell(lane, r))
                {
                    p->UpdateRouting(lane);
                    if (p->maskOut & needed[size_t(r + 1)])
                    {
                        in |= p->maskIn;
                        steal |= p->maskInSteal;
                        wr |= p->maskOut;
                    }
                }
                else
                    in |= needed[size_t(r + 1)] & Bit(lane);
            needed[size_t(r)] = in;
            stolen[size_t(r)] = steal;
            written[size_t(r)] = wr;
        }
    };
    neededPass();

    if (ib < 1)
    {
        // Without inputs, a processor that reads a lane nothing above it produced reads nothing.
        uint64_t produced = 0;
        for (int32_t r = 0; r < rows; ++r)
        {
            const uint64_t before = produced;
            for (int32_t lane = 0; lane < lanes; ++lane)
                if (Processor* p = cell(lane, r))
                {
                    if ((p->maskIn & ~before) != 0 || (p->maskIn == 0 && declaresInputs(*p)))
                    {
                        p->active = false;
                        produced &= ~p->maskOut;
                    }
                    else
                        produced |= p->maskOut;
                }
            needed[size_t(r + 1)] &= produced;
        }
        neededPass();
    }

    // Input codes: lane 0 the main input, the side-chain on its lane, the rest from below.
    std::vector<LaneState> lane(static_cast<size_t>(lanes));
    const int32_t named = ib > 1 ? 2 : 1;
    lane[0].code = 0;
    for (int32_t k = 1; k < named; ++k)
    {
        int32_t target = 0;
        if (ib >= 3)
            target = k < ib ? k : 0;
        else if (ib == 2)
            target = 3;
        if (target < lanes)
            lane[size_t(target)].code = target;
    }
    for (int32_t l = 1; l < lanes; ++l)
        if (lane[size_t(l)].code < 0)
            lane[size_t(l)].code = lane[size_t(l - 1)].code;
    const auto busOfCode = [ib](int32_t code) {
        if (ib < 2 || code < 0)
            return 0;
        if (ib == 2)
            return code == 3 ? 1 : 0;
        return code % ib;
    };

    int32_t latencySum = 0;
    for (int32_t r = 0; r < rows; ++r)
    {
        const std::vector<LaneState> above = lane;
        written[size_t(r)] = 0;
        int32_t rowLatency = 0;
        for (LaneState& s : lane)
            s.writerLatency = 0;
        for (int32_t l = 0; l < lanes; ++l)
        {
            Processor* p = cell(l, r);
            if (!p || !(p->maskOut & needed[size_t(r + 1)]))
                continue;
            if ((p->maskIn & needed[size_t(r)]) == 0 && declaresInputs(*p))
                continue;
            written[size_t(r)] |= p->maskOut;

            auto node = std::make_unique<ProcessingNode>();
            ProcessingNode& n = *node;
            n.host = this;
            n.processor = p;
            nodes.push_back(std::move(node));
            processingOrder.push_back(p);
            MAudioPlugin& module = p->GetModule();
            const int32_t inputs = std::clamp(p->inputCount, 0, lanes);
            const int32_t outputs = std::clamp(p->outputCount, 0, lanes);
            bool busesMoved = false;
            for (const auto& [m, buses] : busesBefore)
                if (m == &module)
                    busesMoved = buses != std::pair<int32_t, int32_t>(inputs, outputs);
            module.inputBusCount = inputs;
            module.outputBusCount = outputs;
            if (setup || busesMoved)
                p->SetupModule();
            const int32_t latency = module.GetTotalLatency();
            p->latency = latency;
            rowLatency = std::max(rowLatency, latency);

            n.inputBuffers.assign(size_t(inputs * cpb), nullptr);
            n.inputIndex.assign(size_t(inputs * cpb), -1);
            n.inputLaneBase.assign(size_t(inputs), 0);
            n.inputHalf.assign(size_t(inputs), 0);
            int32_t previous = l;
            for (int32_t i = 0; i < inputs; ++i)
            {
                const int32_t c = previous = p->InputLane(i, l, previous);
                const LaneState& from = above[size_t(c)];
                if (!from.fromInput)
                {
                    lane[size_t(c)].readMark = true;
                    for (int32_t ch = 0; ch < pointerChannels; ++ch)
                        n.inputBuffers[size_t(i * cpb + ch)] = LaneBuffer(c, ch, from.half);
                    n.inputLaneBase[size_t(i)] = c * cpb;
                    n.inputHalf[size_t(i)] = from.half;
                }
                else
                {
                    const int32_t bus = busOfCode(from.code);
                    for (int32_t ch = 0; ch < activeChannels; ++ch)
                        n.inputIndex[size_t(i * cpb + ch)] = bus * cpb + ch;
                }
            }
            p->processingInputCount = inputs;

            n.outputBuffers.assign(size_t(outputs * cpb), nullptr);
            n.outputIndex.assign(size_t(outputs * cpb), -1);
            n.outputLaneBase.assign(size_t(outputs), 0);
            n.outputHalf.assign(size_t(outputs), 0);
            for (int32_t k = 0; k < outputs; ++k)
            {
                const int32_t o = (l + k) % lanes;
                LaneState& to = lane[size_t(o)];
                const int32_t half = 1 - above[size_t(o)].half;
                to.writerLatency = latency;
                to.writer = &n;
                to.writerOutput = k;
                to.readMark = false;
                for (int32_t ch = 0; ch < pointerChannels; ++ch)
                    n.outputBuffers[size_t(k * cpb + ch)] = LaneBuffer(o, ch, half);
                n.outputLaneBase[size_t(k)] = o * cpb;
                n.outputHalf[size_t(k)] = half;
            }
            p->processingOutputCount = outputs;
            n.inputCount = inputs;
            n.outputCount = outputs;

            // The module's MIDI input: channel and note range while on; off keeps them.
            if (p->enableMIDIInput)
            {
                p->midiProcessor.channelMask =
                    p->midiChannel == 0 ? 0xFFFFu : uint32_t(1) << std::clamp(p->midiChannel - 1, 0, 15);
                p->midiProcessor.lowestNote = int8_t(std::clamp(p->noteMin, 0, 127));
                p->midiProcessor.highestNote = int8_t(std::clamp(p->noteMax, 0, 127));
            }
            p->midiProcessor.inputOn.store(p->enableMIDIInput);

            for (int32_t o = 0; o < lanes; ++o)
                if (p->maskOut & Bit(o))
                {
                    lane[size_t(o)].fromInput = false;
                    lane[size_t(o)].written = true;
                }
        }
        for (int32_t l = 0; l < lanes; ++l)
            if (written[size_t(r)] & Bit(l))
                lane[size_t(l)].half = 1 - lane[size_t(l)].half;

        if (rowLatency > 0 && !nodes.empty())
        {
            // Every lane of the host is delayed, needed or not, so all come out equally late.
            auto delays = std::make_unique<LaneDelays>();
            delays->channels = activeChannels;
            delays->delay.resize(size_t(lanes));
            delays->inputSource.resize(size_t(lanes));
            delays->buffers.resize(size_t(lanes * activeChannels));
            delays->lines.resize(size_t(lanes * activeChannels));
            for (int32_t l = 0; l < lanes; ++l)
            {
                LaneState& s = lane[size_t(l)];
                const int32_t delay = rowLatency - s.writerLatency;
                delays->delay[size_t(l)] = delay;
                for (int32_t ch = 0; ch < activeChannels; ++ch)
                {
                    delays->buffers[size_t(l * activeChannels + ch)] = LaneBuffer(l, ch, s.half);
                    if (delay > 0)
                        delays->lines[size_t(l * activeChannels + ch)].SetLength(delay);
                }
                if (s.fromInput)
                {
                    delays->inputSource[size_t(l)] = ib >= 1 ? busOfCode(s.code) : -1;
                    s.fromInput = false;
                }
                else
                    delays->inputSource[size_t(l)] = -1;
            }
            nodes.back()->laneDelays = std::move(delays);
            latencySum += rowLatency;
        }
        needed[size_t(r + 1)] &= (needed[size_t(r)] & ~stolen[size_t(r)]) | written[size_t(r)];
    }

    const int32_t outputBuses = GetOutputBusCount();
    outputCovered.assign(size_t(std::max(outputBuses, 0)), 0);
    const auto directTo = [&](const LaneState& s, int32_t first) {
        for (int32_t ch = 0; ch < activeChannels; ++ch)
            s.writer->outputIndex[size_t(s.writerOutput * cpb + ch)] = first + ch;
        outputCovered[size_t(first / cpb)] = 1;
    };
    bool claimed = false;
    for (int32_t j = 0; j < lanes; ++j)
    {
        if (!(needed[size_t(rows)] & Bit(j)))
            continue;
        const LaneState& s = lane[size_t(j)];
        if (outputBuses == 1)
        {
            if (j != 0 && !s.written)
                continue;
            if (latencySum > 0 || claimed || s.readMark)
                outputMix.push_back({j, s.half, j});
            else
            {
                claimed = true;
                if (!s.written)
                {
                    if (ib >= 1)
                        inputPassThrough[0] = 1;
                }
                else
                    directTo(s, 0);
            }
        }
        else
        {
            if (!s.written)
                continue;
            // A lane with no output bus of its own folds onto one through the mix list.
            if (latencySum > 0 || s.readMark || j >= outputBuses)
                outputMix.push_back({j, s.half, j});
            else
                directTo(s, j * cpb);
        }
    }

    size_t tableSize = 0;
    for (auto& node : nodes)
    {
        node->PrepareTables(cpb, activeChannels == 1);
        tableSize += node->inputTable.size() + node->outputTable.size();
    }
    stepTables.resize(tableSize);
    steps.reserve(nodes.size());
    float** table = stepTables.data();
    for (auto& node : nodes)
    {
        ProcessingNode& n = *node;
        float** in = table;
        float** out = std::copy(n.inputTable.begin(), n.inputTable.end(), in);
        table = std::copy(n.outputTable.begin(), n.outputTable.end(), out);
        for (const ProcessingNode::HostSlot& s : n.hostInputs)
            hostInputSlots.push_back({in + s.slot, s.index, s.lane});
        for (const ProcessingNode::HostSlot& s : n.hostOutputs)
            hostOutputSlots.push_back({out + s.slot, s.index, s.lane});
        steps.push_back({n.processor, &n.processor->GetModule(), n.inputCount > 0 ? in : nullptr, out,
                         n.laneDelays.get(), int16_t(n.inputCount), int16_t(n.outputCount)});
    }
    if (outputMix.empty() && std::find(outputCovered.begin(), outputCovered.end(), 0) == outputCovered.end())
        finishIdleBuses = int32_t(outputCovered.size());
    // A host's set-up touches them below, after its own set-up has given the sends back.
    if (!setup)
        TouchRoutedBuffers();
    chainLatency = latencySum;
    latencyFlag = latencySum > 0;
    graphVersion.fetch_add(1);
    if (setup)
    {
        const int32_t generation = laneBufferGeneration;
        Setup();
        // The host's set-up moved lane buffers the nodes point at: point them again. Else its
        // sends came back as room only: the routed ones are made resident again.
        if (generation != laneBufferGeneration)
            BuildGraph_Locked(false);
        else
            TouchRoutedBuffers();
    }
}
