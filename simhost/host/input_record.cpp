/*
 * Fills the input record once, at construction, with callback tables and a plain 64 by 64 frame.
 * The record stores bare pointers to utils_, to effectRefToken_ and to the basic suite's table, so
 * this object and the suite must outlive its use.
 */
#include "simhost/host/input_record.h"

#include "sdk/bv_helpers.h"

#include "simhost/host/basic_suite.h"
#include "simhost/host/handle_heap.h"
#include "simhost/host/interact_host.h"

namespace brenvallis::simhost {

InputRecord::InputRecord(BasicSuite& basic) {
    HandleHeap::fillUtilCallbacks(*utils_);
    InteractHost::fillInteractCallbacks(data_->inter);
    data_->utils = utils_.get();
    data_->effect_ref = reinterpret_cast<PF_ProgPtr>(&effectRefToken_);
    data_->quality = PF_Quality_HI;
    data_->version = PF_SpecVersion{13, 28};
    data_->appl_id = BV_FourCC('F', 'X', 'T', 'C');
    data_->num_params = 0;
    data_->current_time = 0;
    data_->time_step = 1;
    // At a time_scale of 24, 240 units last ten seconds and a step of 1 is one frame.
    data_->total_time = 240;
    data_->local_time_step = 1;
    data_->time_scale = 24;
    data_->field = PF_Field_FRAME;
    data_->width = 64;
    data_->height = 64;
    data_->extent_hint = PF_Rect{0, 0, 64, 64};
    data_->downsample_x = PF_RationalScale{1, 1};
    data_->downsample_y = PF_RationalScale{1, 1};
    data_->pixel_aspect_ratio = PF_RationalScale{1, 1};
    data_->pica_basicP = basic.table();
}

}  // namespace brenvallis::simhost
