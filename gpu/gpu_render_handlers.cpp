/*
 * Answers the host's GPU device setup, set-down and smart render calls for CUDA. Setup creates a
 * device, wraps it in a record and gives the host a pointer, which set-down and each render turn
 * back into the record. A render takes a reference, checks device and frame, checks out the layer
 * and the output, and runs a job built from them. Its status becomes a host error and updates the
 * back-off or the disabled flag. Set-down gives back the host's reference, while a running render
 * keeps the record alive through its own.
 */
#include "gpu/gpu_render_handlers.h"

#include "core/steady_clock.h"
#include "gpu/kernel_module.h"
#include "gpu/memory_callbacks.h"
#include "host/effect_handlers.h"
#include "host/host_error.h"
#include "host/render_handlers.h"
#include "host/render_stats.h"
#include "host/scoped_suite.h"
#include "sdk/ae_flags.h"
#include "sdk/ae_smart_render.h"

namespace brenvallis::gpu {

using ae::renderStats;

namespace {

// In the smart render API, pixels are checked out by the id given at pre-render, and the check-in
// has to name the same one.
constexpr A_long kLayerCheckoutId = 1;

void storeLastError(PF_Err err) {
    renderStats().lastError.store(err, std::memory_order_relaxed);
}

// "disable": a permanent failure of the device, recorded with its error.
PF_Err disableWith(GpuDeviceData* record, PF_Err err) {
    // A null record is accepted: the failure is still counted, but no device is marked.
    GpuDeviceData::disable(record);
    storeLastError(err);
    return err;
}

// A cancel says nothing about the device, so it passes through unrecorded.
PF_Err disableUnlessCancelled(GpuDeviceData* record, PF_Err err) {
    return err == PF_Interrupt_CANCEL ? err : disableWith(record, err);
}

// One GPU render's reference to the device record, from reading it to the
// render's end; the release with the render's memory callbacks lets a
// set-down that came meanwhile free the device's memory.
class RecordHold {
  public:
    RecordHold(const PF_InData* in, GpuDeviceData* record) noexcept : in_(in), record_(record) {
        if (record_ != nullptr) {
            record_->hold();
        }
    }
    // A render that ends before reaching the device may still be the last
    // holder after a set-down that another render's state made fail: the
    // device's memory then goes back through this call's device suite.
    ~RecordHold() {
        // Also true for a null record, which is what an earlier release leaves behind, so the
        // suite is acquired only when this hold is the last one.
        if (GpuDeviceData::releaseUnlessLast(record_)) {
            record_ = nullptr;
            return;
        }
        try {
            const ae::ScopedSuite<PF_GPUDeviceSuite1> suite(in_, kPFGPUDeviceSuite,
                                                            kPFGPUDeviceSuiteVersion1);
            GpuMemoryContext context{suite.get(), in_->effect_ref, record_->deviceIndex};
            const MemoryCallbacks callbacks = makeGpuMemoryCallbacks(context);
            release(&callbacks);
        } catch (...) {
            // No exception may leave a destructor. The reference is still dropped, only without
            // callbacks to give memory back through.
            release(nullptr);
        }
    }
    RecordHold(const RecordHold&) = delete;
    RecordHold& operator=(const RecordHold&) = delete;

    void release(const MemoryCallbacks* callbacks) noexcept {
        GpuDeviceData::releaseHold(record_, callbacks);
        // Clearing the pointer turns a second release, such as the destructor's after
        // ReleaseHoldWith, into a no-op.
        record_ = nullptr;
    }

  private:
    const PF_InData* in_;
    GpuDeviceData* record_;
};

// Gives the hold back while the device suite behind the callbacks is held.
struct ReleaseHoldWith {
    RecordHold& hold;
    const MemoryCallbacks& callbacks;
    ~ReleaseHoldWith() { hold.release(&callbacks); }
};

// The input layer's pixels, checked in again on every way out.
class LayerCheckin {
  public:
    LayerCheckin(const PF_InData& in, const PF_SmartRenderCallbacks& cb) : in_(in), cb_(cb) {}
    ~LayerCheckin() {
        if (cb_.checkin_layer_pixels != nullptr) {
            cb_.checkin_layer_pixels(in_.effect_ref, kLayerCheckoutId);
        }
    }
    LayerCheckin(const LayerCheckin&) = delete;
    LayerCheckin& operator=(const LayerCheckin&) = delete;

  private:
    const PF_InData& in_;
    const PF_SmartRenderCallbacks& cb_;
};

// The numerators become divisors in factor(), and a zero denominator would give pixels of no size.
bool badFactors(const PF_InData& in) {
    return in.downsample_x.num <= 0 || in.downsample_y.num <= 0 || in.downsample_x.den == 0 ||
           in.downsample_y.den == 0 || in.time_scale == 0;
}

// Setup offers the device only when all of these exist. The render path tests the ones it calls
// directly again, because each render acquires the suite anew.
bool suiteComplete(const PF_GPUDeviceSuite1& s) {
    return s.GetDeviceInfo != nullptr && s.AllocateDeviceMemory != nullptr &&
           s.FreeDeviceMemory != nullptr && s.AllocateHostMemory != nullptr &&
           s.FreeHostMemory != nullptr && s.GetGPUWorldData != nullptr &&
           s.GetGPUWorldDeviceIndex != nullptr;
}

// The inverse of the host's downsampling: at half resolution, 1/2, one output pixel spans 2/1 = 2
// full-resolution pixels.
double factor(const PF_RationalScale& s) {
    return double(s.den) / double(s.num);
}

RasterGeometry frameGeometry(const PF_InData& in, const PF_EffectWorld& output) {
    RasterGeometry g;
    g.width = output.width;
    g.height = output.height;
    g.pixelWidth = factor(in.downsample_x);
    g.pixelHeight = factor(in.downsample_y);
    // Origins are scaled to the same full-resolution units as the pixel size: an origin_x of -10
    // at half resolution gives -20.
    g.originX = double(output.origin_x) * g.pixelWidth;
    g.originY = double(output.origin_y) * g.pixelHeight;
    g.timeValue = in.current_time;
    g.timeScale = in.time_scale;
    return g;
}

void fillFrameOptions(const ae::PreRenderData& data, const PF_SmartRenderInput& input,
                      RenderJob& job) {
    // Only the value 1 counts as yes for these three; any other value gives false.
    job.inputStraight = data.inputStraight == 1;
    job.outputStraight = data.outputStraight == 1;
    job.incomingEditable = data.editableIncomingAlpha == 1;
    job.preserveRgbOfZeroAlpha = input.output_request.preserve_rgb_of_zero_alpha != 0;
    job.layerLeft = data.layerRect.left;
    job.layerTop = data.layerRect.top;
    job.layerRight = data.layerRect.right;
    job.layerBottom = data.layerRect.bottom;
}

// The host's device info for the record's device, checked against what
// setup saw: 0, or the error the render returns (the device disabled).
PF_Err checkDeviceInfo(const PF_InData& in, const PF_GPUDeviceSuite1& suite, GpuDeviceData& record,
                       PF_GPUDeviceInfo& info) {
    if (suite.GetDeviceInfo == nullptr) {
        return disableWith(&record, PF_Err_INVALID_CALLBACK);
    }
    // Cleared first, so that a compatibleB the host leaves unset reads as zero and fails the test
    // below.
    info = PF_GPUDeviceInfo{};
    if (const PF_Err e = suite.GetDeviceInfo(in.effect_ref, record.deviceIndex, &info)) {
        return disableUnlessCancelled(&record, e);
    }
    // The kernels were loaded into the context seen at setup, and CUDA handles are valid only in
    // their own context, so a different one cannot run them.
    if (info.device_framework != PF_GPU_Framework_CUDA || !info.compatibleB ||
        info.contextPV != record.context) {
        return disableWith(&record, PF_Err_UNRECOGNIZED_PARAM_TYPE);
    }
    return PF_Err_NONE;
}

// Steps from the suites on: the render itself and its outcome.
PF_Err renderOnDevice(const PF_InData& in, const PF_SmartRenderInput& input, GpuDeviceData& record,
                      RecordHold& hold, PF_EffectWorld* layer, PF_EffectWorld& output,
                      std::uint64_t count) {
    const ae::ScopedSuite<PF_WorldSuite2> worldSuite(&in, kPFWorldSuite, kPFWorldSuiteVersion2);
    const ae::ScopedSuite<PF_GPUDeviceSuite1> deviceSuite(&in, kPFGPUDeviceSuite,
                                                          kPFGPUDeviceSuiteVersion1);
    PF_GPUDeviceInfo info;
    if (const PF_Err e = checkDeviceInfo(in, *deviceSuite, record, info)) {
        return e;
    }
    const GpuRenderSuites suites{worldSuite.get(), deviceSuite.get()};
    const auto& data = *static_cast<const ae::PreRenderData*>(input.pre_render_data);
    RenderJob job;
    // Under CUDA the host's command queue is a CUstream.
    job.stream = static_cast<CUstream>(info.command_queuePV);
    // Device::acquireState looks up cached states by owner and raster; the effect reference serves
    // as the owner here.
    job.ownerKey = in.effect_ref;
    // A missing layer is no error: gpuWorldView leaves job.input at its defaults and returns
    // success, so the strokes can still be rendered.
    if (const PF_Err e = gpuWorldView(suites, in, record, layer, job.input)) {
        return disableUnlessCancelled(&record, e);
    }
    if (const PF_Err e = gpuWorldView(suites, in, record, &output, job.output)) {
        return disableUnlessCancelled(&record, e);
    }
    fillFrameOptions(data, input, job);
    const RasterGeometry geometry = frameGeometry(in, output);

    GpuMemoryContext memoryContext{deviceSuite.get(), in.effect_ref, record.deviceIndex};
    const MemoryCallbacks callbacks = makeGpuMemoryCallbacks(memoryContext);
    // Declared after the suites and callbacks, so it is destroyed before them: if this is the last
    // reference, the device's memory is freed while the device suite is still held. A return value
    // is computed before destructors run, so the recordFailure call below still has its record.
    const ReleaseHoldWith releaseHold{hold, callbacks};
    ae::HostAbortCheck hostAbort(&in);
    const AbortCheck abort = [&hostAbort] { return hostAbort(); };
    // Pre-render data without a document renders as one without strokes; the static gives the
    // reference something to bind to without a copy.
    static const Document kEmpty;
    const Document& document = data.document ? *data.document : kEmpty;
    RenderCounters counters;
    const RenderStatus status =
        render(*record.device, document.strokes, geometry, job, callbacks, abort, counters);
    // Returns before anything is recorded, so an abort neither backs the device off nor disables
    // it. The host's own abort code is passed on when there is one.
    if (status == RenderStatus::Aborted) {
        return hostAbort.result() != 0 ? hostAbort.result() : PF_Interrupt_CANCEL;
    }
    if (status != RenderStatus::Ok) {
        // Only OutOfMemoryRetry is transient. Plain OutOfMemory maps to the same host error, so
        // the status, not the error, has to decide.
        return GpuDeviceData::recordFailure(&record, toHostError(status),
                                            status == RenderStatus::OutOfMemoryRetry);
    }
    // The count was read before the frame's work. If it was 3 and another render has since failed,
    // it is now 4 and that newer back-off stays.
    record.backoff.resetIfUnchanged(count);
    renderStats().cudaRenders.fetch_add(1, std::memory_order_relaxed);
    if (counters.reused) {
        renderStats().historyReused.fetch_add(1, std::memory_order_relaxed);
    }
    renderStats().coldStrokes.fetch_add(counters.strokesReplayed, std::memory_order_relaxed);
    // Reached only on success, so a failed or aborted frame does not acknowledge the preview
    // request.
    data.previewRequest.acknowledge(steadyNowMicros());
    return PF_Err_NONE;
}

// A GPU frame with the record held: the device, the factors and an abort
// checked, the layer and the output checked out, then the render on the device.
PF_Err smartRenderGpu(const PF_InData& in, const PF_SmartRenderExtra& extra, GpuDeviceData* record,
                      RecordHold& hold) {
    const PF_SmartRenderInput& input = *extra.input;
    // The disabled flag is tested again here because another render may have set it since this
    // frame was offered to the GPU.
    if (input.what_gpu != PF_GPU_Framework_CUDA || record == nullptr || !record->hasDevice ||
        record->device == nullptr || input.device_index != record->deviceIndex ||
        record->disabled.load(std::memory_order_acquire)) {
        return disableWith(record, PF_Err_UNRECOGNIZED_PARAM_TYPE);
    }
    // Read before any work that can fail, so that resetIfUnchanged can notice a transient failure
    // recorded by a render running at the same time.
    const std::uint64_t count = record->backoff.failureCount();
    if (badFactors(in)) {
        return disableWith(record, PF_Err_BAD_CALLBACK_PARAM);
    }
    // Any non-zero answer goes back as it is; nothing has been checked out yet, and nothing is
    // recorded against the device.
    if (in.inter.abort != nullptr) {
        if (const PF_Err e = in.inter.abort(in.effect_ref)) {
            return e;
        }
    }
    const PF_SmartRenderCallbacks& cb = *extra.cb;
    // Both are tested before either is called, so a missing output callback cannot leave the layer
    // checked out.
    if (cb.checkout_layer_pixels == nullptr || cb.checkout_output == nullptr) {
        return disableWith(record, PF_Err_INVALID_CALLBACK);
    }
    PF_EffectWorld* layer = nullptr;
    if (const PF_Err e = cb.checkout_layer_pixels(in.effect_ref, kLayerCheckoutId, &layer)) {
        // Out of memory backs off as at the output's checkout.
        if (e == PF_Err_OUT_OF_MEMORY) {
            return GpuDeviceData::recordFailure(record, e, true);
        }
        return disableUnlessCancelled(record, e);
    }
    // Built only after the checkout succeeded, so a failed one is not matched by a check-in. It
    // outlives the renderOnDevice call, which needs the pixels.
    const LayerCheckin checkin(in, cb);
    PF_EffectWorld* output = nullptr;
    if (const PF_Err e = cb.checkout_output(in.effect_ref, &output)) {
        // recordFailure lets a cancel through unrecorded by itself, so no separate test is needed.
        return GpuDeviceData::recordFailure(record, e, e == PF_Err_OUT_OF_MEMORY);
    }
    if (output == nullptr || output->width < 0 || output->height < 0) {
        return disableWith(record, PF_Err_BAD_CALLBACK_PARAM);
    }
    // An empty output needs no GPU work; the frame succeeds and leaves any back-off as it was.
    if (output->width == 0 || output->height == 0) {
        return PF_Err_NONE;
    }
    return renderOnDevice(in, input, *record, hold, layer, *output, count);
}

// Setup's work once the framework is CUDA; throws host errors.
void setupDevice(const PF_InData& in, PF_OutData& out, PF_GPUDeviceSetupExtra& extra) {
    const ae::ScopedSuite<PF_GPUDeviceSuite1> suite(&in, kPFGPUDeviceSuite,
                                                    kPFGPUDeviceSuiteVersion1);
    if (!suiteComplete(*suite)) {
        return;
    }
    const A_u_long index = extra.input->device_index;
    PF_GPUDeviceInfo info{};
    if (const PF_Err e = suite->GetDeviceInfo(in.effect_ref, index, &info)) {
        storeLastError(e);
        return;
    }
    if (!info.compatibleB || info.device_framework != PF_GPU_Framework_CUDA ||
        info.contextPV == nullptr) {
        return;
    }
    const auto context = static_cast<CUcontext>(info.contextPV);
    RenderStatus status = RenderStatus::Failed;
    std::unique_ptr<Device> device = createDevice(context, kKernelModuleText, status);
    if (device == nullptr || status != RenderStatus::Ok) {
        storeLastError(toHostError(status));
        return;
    }
    auto record = std::make_unique<GpuDeviceData>(std::move(device), index, context);
    // fromGpuData casts the host's untyped pointer to GpuRenderReadiness first, so the address
    // stored must be that of the base. With release() the record passes to the host, whose
    // reference is the initial holder count of 1.
    extra.output->gpu_data = static_cast<ae::GpuRenderReadiness*>(record.release());
    // Set last, so the host sees GPU support only once the record is in place.
    out.out_flags2 =
        static_cast<PF_OutFlags2>(out.out_flags2 | PF_OutFlag2_SUPPORTS_GPU_RENDER_F32);
}

}  // namespace

PF_Err recordEscapedFailure(GpuDeviceData* record, const ae::CaughtException& caught) {
    // No memory backs off, as the renderer's does; a thrown host error
    // disables unless it is a cancel, a 4 included.
    if (caught.kind == ae::ExceptionKind::OutOfMemory) {
        return GpuDeviceData::recordFailure(record, PF_Err_OUT_OF_MEMORY, true);
    }
    return disableUnlessCancelled(record, ae::hostErrorOf(caught, kGpuHandlerRules));
}

// Several statuses share one host error, so a caller that treats them differently, as
// renderOnDevice does, must look at the status first.
PF_Err toHostError(RenderStatus status) {
    switch (status) {
        case RenderStatus::Ok:
            return PF_Err_NONE;
        case RenderStatus::Unavailable:
            return PF_Err_UNRECOGNIZED_PARAM_TYPE;
        case RenderStatus::OutOfMemory:
        case RenderStatus::OutOfMemoryRetry:
            return PF_Err_OUT_OF_MEMORY;
        case RenderStatus::Aborted:
            return PF_Interrupt_CANCEL;
        case RenderStatus::Invalid:
            return PF_Err_BAD_CALLBACK_PARAM;
        // Failed and driver errors end here.
        default:
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
    }
}

PF_Err gpuWorldView(const GpuRenderSuites& suites, const PF_InData& in, const GpuDeviceData& record,
                    PF_EffectWorld* world, RenderWorld& out) {
    // Filled step by step: after an error it may already hold the size and origin but no data
    // address, so callers must not use it then.
    out = RenderWorld{};
    if (world == nullptr) {
        return PF_Err_NONE;
    }
    if (world->width < 0 || world->height < 0) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    out.width = world->width;
    out.height = world->height;
    out.rowBytes = world->rowbytes;
    out.originX = world->origin_x;
    out.originY = world->origin_y;
    // A world without pixels succeeds here, before the host is asked for its format, device or
    // memory.
    if (world->width == 0 || world->height == 0) {
        return PF_Err_NONE;
    }
    if (suites.world->PF_GetPixelFormat == nullptr || suites.device->GetGPUWorldData == nullptr ||
        suites.device->GetGPUWorldDeviceIndex == nullptr) {
        return PF_Err_INVALID_CALLBACK;
    }
    PF_PixelFormat format = PF_PixelFormat_INVALID;
    if (const PF_Err e = suites.world->PF_GetPixelFormat(world, &format)) {
        return e;
    }
    if (format != kGpuWorldFormat) {
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    }
    A_u_long index = 0;
    if (const PF_Err e = suites.device->GetGPUWorldDeviceIndex(in.effect_ref, world, &index)) {
        return e;
    }
    // The data address is meaningful only on the device that holds it, so a world on another
    // device is refused before its address is fetched.
    if (index != record.deviceIndex) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    void* data = nullptr;
    if (const PF_Err e = suites.device->GetGPUWorldData(in.effect_ref, world, &data)) {
        return e;
    }
    // The device address is carried as an integer and is not to be dereferenced on the host.
    out.data = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(data));
    return PF_Err_NONE;
}

}  // namespace brenvallis::gpu

namespace brenvallis::ae {

using gpu::GpuDeviceData;

PF_Err handleGpuDeviceSetup(PF_InData* in, PF_OutData* out, PF_GPUDeviceSetupExtra* extra) {
    if (in == nullptr || out == nullptr || extra == nullptr || extra->input == nullptr ||
        extra->output == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // The flag and gpu_data are reset before anything can fail, and setupDevice sets both only at
    // its end, so every early way out leaves the device without GPU support.
    out->out_flags2 =
        static_cast<PF_OutFlags2>(out->out_flags2 & ~PF_OutFlag2_SUPPORTS_GPU_RENDER_F32);
    extra->output->gpu_data = nullptr;
    if (extra->input->what_gpu != PF_GPU_Framework_CUDA) {
        return PF_Err_NONE;
    }
    try {
        gpu::setupDevice(*in, *out, *extra);
    } catch (...) {
        // A failed setup is not reported as an error: the code goes to the statistics and the
        // handler still returns success.
        gpu::storeLastError(currentExceptionToHostError(gpu::kGpuHandlerRules));
    }
    return PF_Err_NONE;
}

PF_Err handleGpuDeviceSetdown(PF_InData* in, PF_GPUDeviceSetdownExtra* extra) {
    if (in == nullptr || extra == nullptr || extra->input == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    GpuDeviceData* record = GpuDeviceData::fromGpuData(extra->input->gpu_data);
    // Cleared before the release, so a second set-down with the same structure finds no record and
    // does nothing.
    extra->input->gpu_data = nullptr;
    if (record == nullptr) {
        return PF_Err_NONE;
    }
    // The host's reference goes on every way out; a render still running
    // holds its own, and the last holder deletes the record.
    try {
        const ScopedSuite<PF_GPUDeviceSuite1> suite(in, kPFGPUDeviceSuite,
                                                    kPFGPUDeviceSuiteVersion1);
        gpu::GpuMemoryContext context{suite.get(), in->effect_ref, record->deviceIndex};
        const gpu::MemoryCallbacks callbacks = gpu::makeGpuMemoryCallbacks(context);
        PF_Err status = PF_Err_NONE;
        if (record->device != nullptr) {
            // Renders may still be running. States are not freed while a render holds one, and
            // whoever drops the last reference with callbacks calls destroyDevice again for what
            // remains.
            status = gpu::toHostError(gpu::destroyDevice(*record->device, callbacks));
            if (status != PF_Err_NONE) {
                renderStats().lastError.store(status, std::memory_order_relaxed);
            }
        }
        // Done inside the try, while the suite is held. It is noexcept, so an exception reaching
        // the catch block was thrown before this release, and the reference is given back exactly
        // once.
        GpuDeviceData::releaseHold(record, &callbacks);
        return status;
    } catch (...) {
        GpuDeviceData::releaseHold(record, nullptr);
        return currentExceptionToHostError();
    }
}

PF_Err handleSmartRenderGpu(PF_InData* in, PF_SmartRenderExtra* extra) {
    if (in == nullptr || extra == nullptr || extra->input == nullptr || extra->cb == nullptr ||
        extra->input->pre_render_data == nullptr) {
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    GpuDeviceData* record = GpuDeviceData::fromGpuData(extra->input->gpu_data);
    // Takes the reference before the record's fields are read; its destructor covers the ways out
    // that end before ReleaseHoldWith exists.
    gpu::RecordHold hold(in, record);
    try {
        return gpu::smartRenderGpu(*in, *extra, record, hold);
    } catch (...) {
        return gpu::recordEscapedFailure(record, currentException());
    }
}

}  // namespace brenvallis::ae
