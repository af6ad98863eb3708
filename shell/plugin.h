#pragma once
// One plug-in instance: the record the host's clap_plugin points back to, and its lifecycle.

#include "amp.h"
#include "core.h"
#include "gui.h"
#include "handover.h"
#include "params.h"
#include "setting.h"

#include <clap/plugin.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _XDisplay;

// The models are deep values that cross threads only as whole objects handed over by
// pointer exchange.
struct Plugin {
    // A parameter event queued by the editor for the host.
    struct GuiEv {
        int32_t id = 0;
        double value = 0;      // kind 0 only
        int32_t kind = 0;      // 0 value, 1 gesture begin, 2 gesture end
    };

    // Per-channel delay that aligns the 1x path with the reported latency.
    struct Delay {
        std::array<float, korvo::LATENCY> line{};
        int32_t index = 0;
    };

    std::atomic<double> inPeak{0};
    std::atomic<bool> inPeakReset{false};
    std::atomic<Handover*> retired{nullptr};   // lock-free stack, freed on the main thread
    Handover* waiting = nullptr;               // audio thread only
    int32_t fadeLen = 0;
    int32_t fadePos = 0;
    int32_t fadeDir = 0;                       // -1 fading out, +1 fading in, 0 none
    int32_t fadeHold = 0;
    ParamValues applied{};
    bool deferredApply = false;
    double refMix = 0;                         // input reference: 0 automatic, 1 fixed, ramping between
    ParamValues modelSnap{};
    ParamValues lastSnap{};
    int64_t stableCount = 0;
    std::atomic<bool> refreshReq{false};
    std::atomic<bool> refreshBusy{false};
    std::atomic<Handover*> refreshed{nullptr};
    std::atomic<int32_t> chanIn{2};
    std::atomic<int32_t> chanOut{2};
    clap_plugin_t clapPlugin{};
    const clap_host_t* host = nullptr;
    double sampleRate = 48000;
    std::unique_ptr<korvo::Amp> amp0;
    std::unique_ptr<korvo::Amp> amp1;
    std::array<std::atomic<double>, N_PARAMS> params{};
    std::atomic<bool> paramsDirty{true};
    std::atomic<double> cpuLoad{0};
    std::array<std::atomic<double>, 5> meters{};
    int32_t meterCount = 0;
    std::vector<float> bufL;
    std::vector<float> bufR;
    double outGain = 1.0;
    double outGainNow = -1.0;                  // negative: not yet set
    bool monoPrev = true;
    bool amp1Stale = true;
    Delay delay0;
    Delay delay1;
    std::atomic<int64_t> silentCount{0};
    std::atomic<bool> sleeping{false};
    std::atomic<int32_t> mode{1};              // of amp0, korvo::modeOf
    std::atomic<int64_t> restarts{0};          // blow-up guard restarts of the running models
    std::atomic<Handover*> pending{nullptr};
    std::thread worker;
    std::mutex workerMutex;
    std::atomic<bool> workerBusy{false};
    std::atomic<bool> callbackAsked{false};
    std::atomic<bool> active{false};
    std::atomic<bool> resetReq{true};
    bool fresh = false;                        // amp0 is the reset model, restarted and not yet played
    int64_t lastProcessEnd = 0;                // steady clock, ns; 0 for none
    std::unique_ptr<korvo::Amp> proto;         // the reset model
    std::unique_ptr<bgui::Gui> gui;            // freed under editorMutex and a tsx::Guard
    _XDisplay* display = nullptr;
    int32_t timerId = -1;
    std::mutex guiMutex;
    std::recursive_mutex editorMutex;
    std::deque<GuiEv> guiEvents;
    int32_t gestureParam = -1;
    double editorW = 1400;
    double editorH = 0;
    std::string statusKey;
    int32_t statusAge = 0;
    std::string status;
    int64_t restartsSeen = 0;                  // restarts the status line has reported
    int32_t restartTicks = 0;                  // ticks left to show that the model restarted
    std::unique_ptr<korvo::Core> plotCore;
    std::unique_ptr<korvo::Core> plotTapCore;
    double plotRate = 0;
    std::thread plotThread;
    std::atomic<bool> plotBusy{false};
    std::atomic<bool> plotReady{false};
    std::atomic<bool> plotStop{false};
    std::atomic<bool> cancel{false};
    std::mutex plotMutex;
    std::unique_ptr<korvo::Core> readyCore;
    std::unique_ptr<korvo::Core> readyTapCore;
    double readyRate = 0;
    int32_t plotSupply = -1;
    int32_t readySupply = -1;

    // The setting the parameters ask of a model (pots, jack, mismatch, taper).
    korvo::Setting target() const;
    // Writes the parameters into a model; full also jumps over every ramp and applies
    // the whole setting to the core that plays. Null models are left alone.
    void applyTo(korvo::Amp* model, bool full) const;
    // Cancels and joins the worker and frees every hand-over record. Main thread.
    void joinWorker();
};

// The record behind a host's plug-in handle, or null for a null handle.
Plugin* pluginOf(const clap_plugin_t* plugin);

// The model mode (korvo::modeOf) the parameters ask for.
int32_t wantedMode(const Plugin& p);

bool pl_init(const clap_plugin_t* plugin);
void pl_destroy(const clap_plugin_t* plugin);
bool pl_activate(const clap_plugin_t* plugin, double sampleRate, uint32_t minFrames, uint32_t maxFrames);
void pl_deactivate(const clap_plugin_t* plugin);
bool pl_start(const clap_plugin_t* plugin);
void pl_stop(const clap_plugin_t* plugin);
void pl_reset(const clap_plugin_t* plugin);
const void* pl_ext(const clap_plugin_t* plugin, const char* id);
void pl_main(const clap_plugin_t* plugin);
