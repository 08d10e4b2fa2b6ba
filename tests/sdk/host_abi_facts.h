// The host's published binary interface for 64-bit Windows, as facts:
// record sizes and alignments, member offsets and sizes, constant values,
// suite names and the version packing. Transcribed from the host's published
// interface, never from our own declarations, which these rows check.
#pragma once

// Each row passes a type, its size and its alignment in bytes to the macro given as R; the tables
// below work alike, with offset and size for members. Sizes include tail padding: PF_InData's last
// listed member starts at 400 and takes 4 bytes, and rounding 404 up to alignment 8 gives 408. The
// closing comment lets every row end in a backslash, so rows can be added anywhere. Notes inside a
// table must be block comments, because a line comment would swallow the rows joined after it.
#define BV_HOST_RECORDS(R)                        \
    R(PF_LRect, 16, 4)                            \
    R(PF_Point, 8, 4)                             \
    R(PF_FixedPoint, 8, 4)                        \
    R(PF_RationalScale, 8, 4)                     \
    R(PF_SpecVersion, 4, 2)                       \
    R(PF_FloatMatrix, 72, 8)                      \
    R(A_Time, 8, 4)                               \
    R(A_LPoint, 8, 4)                             \
    R(A_FloatPoint, 16, 8)                        \
    R(PF_ArbParamsExtra, 48, 8)                   \
    R(PF_Pixel, 4, 1)                             \
    R(PF_Pixel16, 8, 2)                           \
    R(PF_PixelFloat, 16, 4)                       \
    R(PF_LayerDef, 120, 8)                        \
    R(DRAWBOT_ColorRGBA, 16, 4)                   \
    R(DRAWBOT_PointF32, 8, 4)                     \
    R(DRAWBOT_RectF32, 16, 4)                     \
    R(DRAWBOT_Rect32, 16, 4)                      \
    R(DRAWBOT_MatrixF32, 36, 4)                   \
    R(DRAWBOT_DrawbotSuite1, 16, 8)               \
    R(DRAWBOT_SupplierSuite1, 104, 8)             \
    R(DRAWBOT_SurfaceSuite2, 136, 8)              \
    R(DRAWBOT_PathSuite1, 48, 8)                  \
    R(PF_CustomUIInfo, 44, 4)                     \
    R(PF_Context, 72, 8)                          \
    R(PF_DoClickEventInfo, 64, 8)                 \
    R(PF_DrawEventInfo, 20, 4)                    \
    R(PF_AdjustCursorEventInfo, 16, 4)            \
    R(PF_KeyDownEvent, 20, 4)                     \
    R(PF_EventUnion, 64, 8)                       \
    R(PF_EffectWindowInfo, 44, 4)                 \
    R(PF_EventCallbacks, 72, 8)                   \
    R(PF_EventExtra, 208, 8)                      \
    R(PF_SliderDef, 88, 4)                        \
    R(PF_FixedSliderDef, 92, 4)                   \
    R(PF_FloatSliderDef, 88, 8)                   \
    R(PF_AngleDef, 16, 4)                         \
    R(PF_CheckBoxDef, 16, 8)                      \
    R(PF_ColorDef, 8, 1)                          \
    R(PF_PointDef, 20, 4)                         \
    R(PF_PopupDef, 16, 8)                         \
    R(PF_ArbitraryDef, 32, 8)                     \
    R(PF_ButtonDef, 16, 8)                        \
    R(PF_PathDef, 12, 4)                          \
    R(PF_Point3DDef, 64, 8)                       \
    R(PF_ParamDefUnion, 120, 8)                   \
    R(PF_ParamDef, 176, 8)                        \
    R(PF_ANSICallbacks, 160, 8)                   \
    R(PF_ColorCallbacks, 64, 8)                   \
    R(PF_UtilCallbacks, 552, 8)                   \
    R(SPBasicSuite, 56, 8)                        \
    R(PF_SoundFormatInfo, 16, 8)                  \
    R(PF_SoundWorld, 32, 8)                       \
    R(PF_InteractCallbacks, 176, 8)               \
    R(PF_InData, 408, 8)                          \
    R(PF_OutData, 408, 8)                         \
    R(PF_UserChangedParamExtra, 4, 4)             \
    R(PF_GPUDeviceSetupInput, 8, 4)               \
    R(PF_GPUDeviceSetupOutput, 8, 8)              \
    R(PF_GPUDeviceSetupExtra, 16, 8)              \
    R(PF_GPUDeviceSetdownInput, 16, 8)            \
    R(PF_GPUDeviceSetdownExtra, 8, 8)             \
    R(PF_GPUDeviceInfo, 56, 8)                    \
    R(PF_GPUDeviceSuite1, 120, 8)                 \
    R(PF_RenderRequest, 44, 4)                    \
    R(PF_CheckoutResult, 76, 4)                   \
    R(PF_PreRenderInput, 64, 8)                   \
    R(PF_PreRenderOutput, 56, 8)                  \
    R(PF_PreRenderCallbacks, 16, 8)               \
    R(PF_PreRenderExtra, 24, 8)                   \
    R(PF_SmartRenderInput, 72, 8)                 \
    R(PF_SmartRenderCallbacks, 24, 8)             \
    R(PF_SmartRenderExtra, 16, 8)                 \
    R(PF_HandleSuite1, 48, 8)                     \
    R(PF_WorldSuite2, 24, 8)                      \
    R(PF_App_Color, 6, 2)                         \
    R(PFAppSuite6, 120, 8)                        \
    R(PF_State, 16, 4)                            \
    R(PF_ParamUtilsSuite3, 72, 8)                 \
    R(PF_EffectCustomUISuite2, 16, 8)             \
    R(PF_EffectCustomUIOverlayThemeSuite1, 64, 8) \
    R(AEGP_UtilitySuite6, 264, 8)                 \
    R(AEGP_ColorVal, 32, 8)                       \
    R(AEGP_ErrReportState, 48, 4)                 \
    R(A_Ratio, 8, 4)                              \
    R(PF_AppPersonalTextInfo, 192, 1)             \
    R(PF_FontName, 256, 1)                        \
    R(LOGCONTEXTA, 172, 4)                        \
    R(AXIS, 16, 4)                                \
    R(brenvallis::TabletPacket, 32, 4)            \
    /* end */

#define BV_HOST_MEMBERS(M)                                                       \
    M(PF_LRect, left, 0, 4)                                                      \
    M(PF_LRect, top, 4, 4)                                                       \
    M(PF_LRect, right, 8, 4)                                                     \
    M(PF_LRect, bottom, 12, 4)                                                   \
    M(PF_Point, h, 0, 4)                                                         \
    M(PF_Point, v, 4, 4)                                                         \
    M(PF_FixedPoint, x, 0, 4)                                                    \
    M(PF_FixedPoint, y, 4, 4)                                                    \
    M(PF_RationalScale, num, 0, 4)                                               \
    M(PF_RationalScale, den, 4, 4)                                               \
    M(PF_SpecVersion, major, 0, 2)                                               \
    M(PF_SpecVersion, minor, 2, 2)                                               \
    M(PF_FloatMatrix, mat, 0, 72)                                                \
    M(A_Time, value, 0, 4)                                                       \
    M(A_Time, scale, 4, 4)                                                       \
    M(A_LPoint, x, 0, 4)                                                         \
    M(A_LPoint, y, 4, 4)                                                         \
    M(A_FloatPoint, x, 0, 8)                                                     \
    M(A_FloatPoint, y, 8, 8)                                                     \
    M(PF_ArbParamsExtra, which_function, 0, 4)                                   \
    M(PF_ArbParamsExtra, id, 4, 2)                                               \
    M(PF_ArbParamsExtra, padding, 6, 2)                                          \
    M(PF_ArbParamsExtra, u, 8, 40)                                               \
    M(PF_ArbParamsExtra, u.new_func_params, 8, 16)                               \
    M(PF_ArbParamsExtra, u.new_func_params.refconPV, 8, 8)                       \
    M(PF_ArbParamsExtra, u.new_func_params.arbPH, 16, 8)                         \
    M(PF_ArbParamsExtra, u.dispose_func_params, 8, 16)                           \
    M(PF_ArbParamsExtra, u.dispose_func_params.refconPV, 8, 8)                   \
    M(PF_ArbParamsExtra, u.dispose_func_params.arbH, 16, 8)                      \
    M(PF_ArbParamsExtra, u.copy_func_params, 8, 24)                              \
    M(PF_ArbParamsExtra, u.copy_func_params.refconPV, 8, 8)                      \
    M(PF_ArbParamsExtra, u.copy_func_params.src_arbH, 16, 8)                     \
    M(PF_ArbParamsExtra, u.copy_func_params.dst_arbPH, 24, 8)                    \
    M(PF_ArbParamsExtra, u.flat_size_func_params, 8, 24)                         \
    M(PF_ArbParamsExtra, u.flat_size_func_params.refconPV, 8, 8)                 \
    M(PF_ArbParamsExtra, u.flat_size_func_params.arbH, 16, 8)                    \
    M(PF_ArbParamsExtra, u.flat_size_func_params.flat_data_sizePLu, 24, 8)       \
    M(PF_ArbParamsExtra, u.flatten_func_params, 8, 32)                           \
    M(PF_ArbParamsExtra, u.flatten_func_params.refconPV, 8, 8)                   \
    M(PF_ArbParamsExtra, u.flatten_func_params.arbH, 16, 8)                      \
    M(PF_ArbParamsExtra, u.flatten_func_params.buf_sizeLu, 24, 4)                \
    M(PF_ArbParamsExtra, u.flatten_func_params.flat_dataPV, 32, 8)               \
    M(PF_ArbParamsExtra, u.unflatten_func_params, 8, 32)                         \
    M(PF_ArbParamsExtra, u.unflatten_func_params.refconPV, 8, 8)                 \
    M(PF_ArbParamsExtra, u.unflatten_func_params.buf_sizeLu, 16, 4)              \
    M(PF_ArbParamsExtra, u.unflatten_func_params.flat_dataPV, 24, 8)             \
    M(PF_ArbParamsExtra, u.unflatten_func_params.arbPH, 32, 8)                   \
    M(PF_ArbParamsExtra, u.interp_func_params, 8, 40)                            \
    M(PF_ArbParamsExtra, u.interp_func_params.refconPV, 8, 8)                    \
    M(PF_ArbParamsExtra, u.interp_func_params.left_arbH, 16, 8)                  \
    M(PF_ArbParamsExtra, u.interp_func_params.right_arbH, 24, 8)                 \
    M(PF_ArbParamsExtra, u.interp_func_params.tF, 32, 8)                         \
    M(PF_ArbParamsExtra, u.interp_func_params.interpPH, 40, 8)                   \
    M(PF_ArbParamsExtra, u.compare_func_params, 8, 32)                           \
    M(PF_ArbParamsExtra, u.compare_func_params.refconPV, 8, 8)                   \
    M(PF_ArbParamsExtra, u.compare_func_params.a_arbH, 16, 8)                    \
    M(PF_ArbParamsExtra, u.compare_func_params.b_arbH, 24, 8)                    \
    M(PF_ArbParamsExtra, u.compare_func_params.compareP, 32, 8)                  \
    M(PF_ArbParamsExtra, u.print_size_func_params, 8, 24)                        \
    M(PF_ArbParamsExtra, u.print_size_func_params.refconPV, 8, 8)                \
    M(PF_ArbParamsExtra, u.print_size_func_params.arbH, 16, 8)                   \
    M(PF_ArbParamsExtra, u.print_size_func_params.print_sizePLu, 24, 8)          \
    M(PF_ArbParamsExtra, u.print_func_params, 8, 40)                             \
    M(PF_ArbParamsExtra, u.print_func_params.refconPV, 8, 8)                     \
    M(PF_ArbParamsExtra, u.print_func_params.print_flags, 16, 4)                 \
    M(PF_ArbParamsExtra, u.print_func_params.arbH, 24, 8)                        \
    M(PF_ArbParamsExtra, u.print_func_params.print_sizeLu, 32, 4)                \
    M(PF_ArbParamsExtra, u.print_func_params.print_bufferPC, 40, 8)              \
    M(PF_ArbParamsExtra, u.scan_func_params, 8, 32)                              \
    M(PF_ArbParamsExtra, u.scan_func_params.refconPV, 8, 8)                      \
    M(PF_ArbParamsExtra, u.scan_func_params.bufPC, 16, 8)                        \
    M(PF_ArbParamsExtra, u.scan_func_params.bytes_to_scanLu, 24, 4)              \
    M(PF_ArbParamsExtra, u.scan_func_params.arbPH, 32, 8)                        \
    M(PF_Pixel, alpha, 0, 1)                                                     \
    M(PF_Pixel, red, 1, 1)                                                       \
    M(PF_Pixel, green, 2, 1)                                                     \
    M(PF_Pixel, blue, 3, 1)                                                      \
    M(PF_Pixel16, alpha, 0, 2)                                                   \
    M(PF_Pixel16, red, 2, 2)                                                     \
    M(PF_Pixel16, green, 4, 2)                                                   \
    M(PF_Pixel16, blue, 6, 2)                                                    \
    M(PF_PixelFloat, alpha, 0, 4)                                                \
    M(PF_PixelFloat, red, 4, 4)                                                  \
    M(PF_PixelFloat, green, 8, 4)                                                \
    M(PF_PixelFloat, blue, 12, 4)                                                \
    M(PF_LayerDef, reserved0, 0, 8)                                              \
    M(PF_LayerDef, reserved1, 8, 8)                                              \
    M(PF_LayerDef, world_flags, 16, 4)                                           \
    M(PF_LayerDef, data, 24, 8)                                                  \
    M(PF_LayerDef, rowbytes, 32, 4)                                              \
    M(PF_LayerDef, width, 36, 4)                                                 \
    M(PF_LayerDef, height, 40, 4)                                                \
    M(PF_LayerDef, extent_hint, 44, 16)                                          \
    M(PF_LayerDef, platform_ref, 64, 8)                                          \
    M(PF_LayerDef, reserved_long1, 72, 4)                                        \
    M(PF_LayerDef, reserved_long4, 80, 8)                                        \
    M(PF_LayerDef, pix_aspect_ratio, 88, 8)                                      \
    M(PF_LayerDef, reserved_long2, 96, 8)                                        \
    M(PF_LayerDef, origin_x, 104, 4)                                             \
    M(PF_LayerDef, origin_y, 108, 4)                                             \
    M(PF_LayerDef, reserved_long3, 112, 4)                                       \
    M(PF_LayerDef, dephault, 116, 4)                                             \
    M(DRAWBOT_ColorRGBA, red, 0, 4)                                              \
    M(DRAWBOT_ColorRGBA, green, 4, 4)                                            \
    M(DRAWBOT_ColorRGBA, blue, 8, 4)                                             \
    M(DRAWBOT_ColorRGBA, alpha, 12, 4)                                           \
    M(DRAWBOT_PointF32, x, 0, 4)                                                 \
    M(DRAWBOT_PointF32, y, 4, 4)                                                 \
    M(DRAWBOT_RectF32, left, 0, 4)                                               \
    M(DRAWBOT_RectF32, top, 4, 4)                                                \
    M(DRAWBOT_RectF32, width, 8, 4)                                              \
    M(DRAWBOT_RectF32, height, 12, 4)                                            \
    M(DRAWBOT_Rect32, left, 0, 4)                                                \
    M(DRAWBOT_Rect32, top, 4, 4)                                                 \
    M(DRAWBOT_Rect32, width, 8, 4)                                               \
    M(DRAWBOT_Rect32, height, 12, 4)                                             \
    M(DRAWBOT_MatrixF32, mat, 0, 36)                                             \
    M(DRAWBOT_DrawbotSuite1, GetSupplier, 0, 8)                                  \
    M(DRAWBOT_DrawbotSuite1, GetSurface, 8, 8)                                   \
    M(DRAWBOT_SupplierSuite1, NewPen, 0, 8)                                      \
    M(DRAWBOT_SupplierSuite1, NewBrush, 8, 8)                                    \
    M(DRAWBOT_SupplierSuite1, SupportsText, 16, 8)                               \
    M(DRAWBOT_SupplierSuite1, GetDefaultFontSize, 24, 8)                         \
    M(DRAWBOT_SupplierSuite1, NewDefaultFont, 32, 8)                             \
    M(DRAWBOT_SupplierSuite1, NewImageFromBuffer, 40, 8)                         \
    M(DRAWBOT_SupplierSuite1, NewPath, 48, 8)                                    \
    M(DRAWBOT_SupplierSuite1, SupportsPixelLayoutBGRA, 56, 8)                    \
    M(DRAWBOT_SupplierSuite1, PrefersPixelLayoutBGRA, 64, 8)                     \
    M(DRAWBOT_SupplierSuite1, SupportsPixelLayoutARGB, 72, 8)                    \
    M(DRAWBOT_SupplierSuite1, PrefersPixelLayoutARGB, 80, 8)                     \
    M(DRAWBOT_SupplierSuite1, RetainObject, 88, 8)                               \
    M(DRAWBOT_SupplierSuite1, ReleaseObject, 96, 8)                              \
    M(DRAWBOT_SurfaceSuite2, PushStateStack, 0, 8)                               \
    M(DRAWBOT_SurfaceSuite2, PopStateStack, 8, 8)                                \
    M(DRAWBOT_SurfaceSuite2, PaintRect, 16, 8)                                   \
    M(DRAWBOT_SurfaceSuite2, FillPath, 24, 8)                                    \
    M(DRAWBOT_SurfaceSuite2, StrokePath, 32, 8)                                  \
    M(DRAWBOT_SurfaceSuite2, Clip, 40, 8)                                        \
    M(DRAWBOT_SurfaceSuite2, GetClipBounds, 48, 8)                               \
    M(DRAWBOT_SurfaceSuite2, IsWithinClipBounds, 56, 8)                          \
    M(DRAWBOT_SurfaceSuite2, Transform, 64, 8)                                   \
    M(DRAWBOT_SurfaceSuite2, DrawString, 72, 8)                                  \
    M(DRAWBOT_SurfaceSuite2, DrawImage, 80, 8)                                   \
    M(DRAWBOT_SurfaceSuite2, SetInterpolationPolicy, 88, 8)                      \
    M(DRAWBOT_SurfaceSuite2, GetInterpolationPolicy, 96, 8)                      \
    M(DRAWBOT_SurfaceSuite2, SetAntiAliasPolicy, 104, 8)                         \
    M(DRAWBOT_SurfaceSuite2, GetAntiAliasPolicy, 112, 8)                         \
    M(DRAWBOT_SurfaceSuite2, Flush, 120, 8)                                      \
    M(DRAWBOT_SurfaceSuite2, GetTransformToScreenScale, 128, 8)                  \
    M(DRAWBOT_PathSuite1, MoveTo, 0, 8)                                          \
    M(DRAWBOT_PathSuite1, LineTo, 8, 8)                                          \
    M(DRAWBOT_PathSuite1, BezierTo, 16, 8)                                       \
    M(DRAWBOT_PathSuite1, AddRect, 24, 8)                                        \
    M(DRAWBOT_PathSuite1, AddArc, 32, 8)                                         \
    M(DRAWBOT_PathSuite1, Close, 40, 8)                                          \
    M(PF_CustomUIInfo, reserved, 0, 4)                                           \
    M(PF_CustomUIInfo, events, 4, 4)                                             \
    M(PF_CustomUIInfo, comp_ui_width, 8, 4)                                      \
    M(PF_CustomUIInfo, comp_ui_height, 12, 4)                                    \
    M(PF_CustomUIInfo, comp_ui_alignment, 16, 4)                                 \
    M(PF_CustomUIInfo, layer_ui_width, 20, 4)                                    \
    M(PF_CustomUIInfo, layer_ui_height, 24, 4)                                   \
    M(PF_CustomUIInfo, layer_ui_alignment, 28, 4)                                \
    M(PF_CustomUIInfo, preview_ui_width, 32, 4)                                  \
    M(PF_CustomUIInfo, preview_ui_height, 36, 4)                                 \
    M(PF_CustomUIInfo, preview_ui_alignment, 40, 4)                              \
    M(PF_Context, magic, 0, 4)                                                   \
    M(PF_Context, w_type, 4, 4)                                                  \
    M(PF_Context, reserved_flt, 8, 8)                                            \
    M(PF_Context, plugin_state, 16, 32)                                          \
    M(PF_Context, reserved_drawref, 48, 8)                                       \
    M(PF_Context, reserved_paneP, 56, 8)                                         \
    M(PF_Context, reserved_job_manageP, 64, 8)                                   \
    M(PF_DoClickEventInfo, when, 0, 4)                                           \
    M(PF_DoClickEventInfo, screen_point, 4, 8)                                   \
    M(PF_DoClickEventInfo, num_clicks, 12, 4)                                    \
    M(PF_DoClickEventInfo, modifiers, 16, 4)                                     \
    M(PF_DoClickEventInfo, continue_refcon, 24, 32)                              \
    M(PF_DoClickEventInfo, send_drag, 56, 1)                                     \
    M(PF_DoClickEventInfo, last_time, 57, 1)                                     \
    M(PF_DrawEventInfo, update_rect, 0, 16)                                      \
    M(PF_DrawEventInfo, depth, 16, 4)                                            \
    M(PF_AdjustCursorEventInfo, screen_point, 0, 8)                              \
    M(PF_AdjustCursorEventInfo, modifiers, 8, 4)                                 \
    M(PF_AdjustCursorEventInfo, set_cursor, 12, 4)                               \
    M(PF_KeyDownEvent, when, 0, 4)                                               \
    M(PF_KeyDownEvent, screen_point, 4, 8)                                       \
    M(PF_KeyDownEvent, keycode, 12, 4)                                           \
    M(PF_KeyDownEvent, modifiers, 16, 4)                                         \
    M(PF_EventUnion, do_click, 0, 64)                                            \
    M(PF_EventUnion, draw, 0, 20)                                                \
    M(PF_EventUnion, key_down, 0, 20)                                            \
    M(PF_EventUnion, adjust_cursor, 0, 16)                                       \
    M(PF_EffectWindowInfo, index, 0, 4)                                          \
    M(PF_EffectWindowInfo, area, 4, 4)                                           \
    M(PF_EffectWindowInfo, current_frame, 8, 16)                                 \
    M(PF_EffectWindowInfo, param_title_frame, 24, 16)                            \
    M(PF_EffectWindowInfo, horiz_offset, 40, 4)                                  \
    M(PF_EventCallbacks, refcon, 0, 8)                                           \
    M(PF_EventCallbacks, layer_to_comp, 8, 8)                                    \
    M(PF_EventCallbacks, comp_to_layer, 16, 8)                                   \
    M(PF_EventCallbacks, get_comp2layer_xform, 24, 8)                            \
    M(PF_EventCallbacks, get_layer2comp_xform, 32, 8)                            \
    M(PF_EventCallbacks, source_to_frame, 40, 8)                                 \
    M(PF_EventCallbacks, frame_to_source, 48, 8)                                 \
    M(PF_EventCallbacks, info_draw_color, 56, 8)                                 \
    M(PF_EventCallbacks, info_draw_text, 64, 8)                                  \
    M(PF_EventExtra, contextH, 0, 8)                                             \
    M(PF_EventExtra, e_type, 8, 4)                                               \
    M(PF_EventExtra, u, 16, 64)                                                  \
    M(PF_EventExtra, effect_win, 80, 44)                                         \
    M(PF_EventExtra, cbs, 128, 72)                                               \
    M(PF_EventExtra, evt_in_flags, 200, 4)                                       \
    M(PF_EventExtra, evt_out_flags, 204, 4)                                      \
    M(PF_SliderDef, value, 0, 4)                                                 \
    M(PF_SliderDef, value_str, 4, 32)                                            \
    M(PF_SliderDef, value_desc, 36, 32)                                          \
    M(PF_SliderDef, valid_min, 68, 4)                                            \
    M(PF_SliderDef, valid_max, 72, 4)                                            \
    M(PF_SliderDef, slider_min, 76, 4)                                           \
    M(PF_SliderDef, slider_max, 80, 4)                                           \
    M(PF_SliderDef, dephault, 84, 4)                                             \
    M(PF_FixedSliderDef, value, 0, 4)                                            \
    M(PF_FixedSliderDef, value_str, 4, 32)                                       \
    M(PF_FixedSliderDef, value_desc, 36, 32)                                     \
    M(PF_FixedSliderDef, valid_min, 68, 4)                                       \
    M(PF_FixedSliderDef, valid_max, 72, 4)                                       \
    M(PF_FixedSliderDef, slider_min, 76, 4)                                      \
    M(PF_FixedSliderDef, slider_max, 80, 4)                                      \
    M(PF_FixedSliderDef, dephault, 84, 4)                                        \
    M(PF_FixedSliderDef, precision, 88, 2)                                       \
    M(PF_FixedSliderDef, display_flags, 90, 2)                                   \
    M(PF_FloatSliderDef, value, 0, 8)                                            \
    M(PF_FloatSliderDef, phase, 8, 8)                                            \
    M(PF_FloatSliderDef, value_desc, 16, 32)                                     \
    M(PF_FloatSliderDef, valid_min, 48, 4)                                       \
    M(PF_FloatSliderDef, valid_max, 52, 4)                                       \
    M(PF_FloatSliderDef, slider_min, 56, 4)                                      \
    M(PF_FloatSliderDef, slider_max, 60, 4)                                      \
    M(PF_FloatSliderDef, dephault, 64, 4)                                        \
    M(PF_FloatSliderDef, precision, 68, 2)                                       \
    M(PF_FloatSliderDef, display_flags, 70, 2)                                   \
    M(PF_FloatSliderDef, fs_flags, 72, 4)                                        \
    M(PF_FloatSliderDef, curve_tolerance, 76, 4)                                 \
    M(PF_FloatSliderDef, useExponent, 80, 1)                                     \
    M(PF_FloatSliderDef, exponent, 84, 4)                                        \
    M(PF_AngleDef, value, 0, 4)                                                  \
    M(PF_AngleDef, dephault, 4, 4)                                               \
    M(PF_AngleDef, valid_min, 8, 4)                                              \
    M(PF_AngleDef, valid_max, 12, 4)                                             \
    M(PF_CheckBoxDef, value, 0, 4)                                               \
    M(PF_CheckBoxDef, dephault, 4, 1)                                            \
    M(PF_CheckBoxDef, reserved, 5, 1)                                            \
    M(PF_CheckBoxDef, reserved1, 6, 2)                                           \
    M(PF_CheckBoxDef, u, 8, 8)                                                   \
    M(PF_CheckBoxDef, u.nameptr, 8, 8)                                           \
    M(PF_ColorDef, value, 0, 4)                                                  \
    M(PF_ColorDef, dephault, 4, 4)                                               \
    M(PF_PointDef, x_value, 0, 4)                                                \
    M(PF_PointDef, y_value, 4, 4)                                                \
    M(PF_PointDef, reserved, 8, 3)                                               \
    M(PF_PointDef, restrict_bounds, 11, 1)                                       \
    M(PF_PointDef, x_dephault, 12, 4)                                            \
    M(PF_PointDef, y_dephault, 16, 4)                                            \
    M(PF_PopupDef, value, 0, 4)                                                  \
    M(PF_PopupDef, num_choices, 4, 2)                                            \
    M(PF_PopupDef, dephault, 6, 2)                                               \
    M(PF_PopupDef, u, 8, 8)                                                      \
    M(PF_PopupDef, u.namesptr, 8, 8)                                             \
    M(PF_ArbitraryDef, id, 0, 2)                                                 \
    M(PF_ArbitraryDef, pad, 2, 2)                                                \
    M(PF_ArbitraryDef, dephault, 8, 8)                                           \
    M(PF_ArbitraryDef, value, 16, 8)                                             \
    M(PF_ArbitraryDef, refconPV, 24, 8)                                          \
    M(PF_ButtonDef, value, 0, 4)                                                 \
    M(PF_ButtonDef, u, 8, 8)                                                     \
    M(PF_ButtonDef, u.namesptr, 8, 8)                                            \
    M(PF_PathDef, path_id, 0, 4)                                                 \
    M(PF_PathDef, reserved0, 4, 4)                                               \
    M(PF_PathDef, dephault, 8, 4)                                                \
    M(PF_Point3DDef, x_value, 0, 8)                                              \
    M(PF_Point3DDef, y_value, 8, 8)                                              \
    M(PF_Point3DDef, z_value, 16, 8)                                             \
    M(PF_Point3DDef, x_dephault, 24, 8)                                          \
    M(PF_Point3DDef, y_dephault, 32, 8)                                          \
    M(PF_Point3DDef, z_dephault, 40, 8)                                          \
    M(PF_Point3DDef, reserved, 48, 16)                                           \
    M(PF_ParamDefUnion, ld, 0, 120)                                              \
    M(PF_ParamDefUnion, sd, 0, 88)                                               \
    M(PF_ParamDefUnion, fd, 0, 92)                                               \
    M(PF_ParamDefUnion, ad, 0, 16)                                               \
    M(PF_ParamDefUnion, bd, 0, 16)                                               \
    M(PF_ParamDefUnion, cd, 0, 8)                                                \
    M(PF_ParamDefUnion, td, 0, 20)                                               \
    M(PF_ParamDefUnion, pd, 0, 16)                                               \
    M(PF_ParamDefUnion, fs_d, 0, 88)                                             \
    M(PF_ParamDefUnion, arb_d, 0, 32)                                            \
    M(PF_ParamDefUnion, path_d, 0, 12)                                           \
    M(PF_ParamDefUnion, button_d, 0, 16)                                         \
    M(PF_ParamDefUnion, point3d_d, 0, 64)                                        \
    M(PF_ParamDef, uu, 0, 4)                                                     \
    M(PF_ParamDef, uu.id, 0, 4)                                                  \
    M(PF_ParamDef, uu.change_flags, 0, 4)                                        \
    M(PF_ParamDef, ui_flags, 4, 4)                                               \
    M(PF_ParamDef, ui_width, 8, 2)                                               \
    M(PF_ParamDef, ui_height, 10, 2)                                             \
    M(PF_ParamDef, param_type, 12, 4)                                            \
    M(PF_ParamDef, name, 16, 32)                                                 \
    M(PF_ParamDef, flags, 48, 4)                                                 \
    M(PF_ParamDef, unused, 52, 4)                                                \
    M(PF_ParamDef, u, 56, 120)                                                   \
    M(PF_ANSICallbacks, sprintf, 120, 8)                                         \
    M(PF_ANSICallbacks, strcpy, 128, 8)                                          \
    M(PF_ANSICallbacks, asin, 136, 8)                                            \
    M(PF_ANSICallbacks, acos, 144, 8)                                            \
    M(PF_ANSICallbacks, ansi_procs, 152, 4)                                      \
    M(PF_UtilCallbacks, begin_sampling, 0, 8)                                    \
    M(PF_UtilCallbacks, subpixel_sample, 8, 8)                                   \
    M(PF_UtilCallbacks, area_sample, 16, 8)                                      \
    M(PF_UtilCallbacks, get_batch_func_is_deprecated, 24, 8)                     \
    M(PF_UtilCallbacks, end_sampling, 32, 8)                                     \
    M(PF_UtilCallbacks, composite_rect, 40, 8)                                   \
    M(PF_UtilCallbacks, blend, 48, 8)                                            \
    M(PF_UtilCallbacks, convolve, 56, 8)                                         \
    M(PF_UtilCallbacks, copy, 64, 8)                                             \
    M(PF_UtilCallbacks, fill, 72, 8)                                             \
    M(PF_UtilCallbacks, gaussian_kernel, 80, 8)                                  \
    M(PF_UtilCallbacks, iterate, 88, 8)                                          \
    M(PF_UtilCallbacks, premultiply, 96, 8)                                      \
    M(PF_UtilCallbacks, premultiply_color, 104, 8)                               \
    M(PF_UtilCallbacks, new_world, 112, 8)                                       \
    M(PF_UtilCallbacks, dispose_world, 120, 8)                                   \
    M(PF_UtilCallbacks, iterate_origin, 128, 8)                                  \
    M(PF_UtilCallbacks, iterate_lut, 136, 8)                                     \
    M(PF_UtilCallbacks, transfer_rect, 144, 8)                                   \
    M(PF_UtilCallbacks, transform_world, 152, 8)                                 \
    M(PF_UtilCallbacks, host_new_handle, 160, 8)                                 \
    M(PF_UtilCallbacks, host_lock_handle, 168, 8)                                \
    M(PF_UtilCallbacks, host_unlock_handle, 176, 8)                              \
    M(PF_UtilCallbacks, host_dispose_handle, 184, 8)                             \
    M(PF_UtilCallbacks, get_callback_addr, 192, 8)                               \
    M(PF_UtilCallbacks, app, 200, 8)                                             \
    M(PF_UtilCallbacks, ansi, 208, 160)                                          \
    M(PF_UtilCallbacks, colorCB, 368, 64)                                        \
    M(PF_UtilCallbacks, get_platform_data, 432, 8)                               \
    M(PF_UtilCallbacks, host_get_handle_size, 440, 8)                            \
    M(PF_UtilCallbacks, iterate_origin_non_clip_src, 448, 8)                     \
    M(PF_UtilCallbacks, iterate_generic, 456, 8)                                 \
    M(PF_UtilCallbacks, host_resize_handle, 464, 8)                              \
    M(PF_UtilCallbacks, subpixel_sample16, 472, 8)                               \
    M(PF_UtilCallbacks, area_sample16, 480, 8)                                   \
    M(PF_UtilCallbacks, fill16, 488, 8)                                          \
    M(PF_UtilCallbacks, premultiply_color16, 496, 8)                             \
    M(PF_UtilCallbacks, iterate16, 504, 8)                                       \
    M(PF_UtilCallbacks, iterate_origin16, 512, 8)                                \
    M(PF_UtilCallbacks, iterate_origin_non_clip_src16, 520, 8)                   \
    M(PF_UtilCallbacks, get_pixel_data8, 528, 8)                                 \
    M(PF_UtilCallbacks, get_pixel_data16, 536, 8)                                \
    M(PF_UtilCallbacks, reserved, 544, 4)                                        \
    M(SPBasicSuite, AcquireSuite, 0, 8)                                          \
    M(SPBasicSuite, ReleaseSuite, 8, 8)                                          \
    M(SPBasicSuite, IsEqual, 16, 8)                                              \
    M(SPBasicSuite, AllocateBlock, 24, 8)                                        \
    M(SPBasicSuite, FreeBlock, 32, 8)                                            \
    M(SPBasicSuite, ReallocateBlock, 40, 8)                                      \
    M(SPBasicSuite, Undefined, 48, 8)                                            \
    M(PF_SoundFormatInfo, rateF, 0, 8)                                           \
    M(PF_SoundFormatInfo, num_channels, 8, 2)                                    \
    M(PF_SoundFormatInfo, format, 10, 2)                                         \
    M(PF_SoundFormatInfo, sample_size, 12, 2)                                    \
    M(PF_SoundWorld, fi, 0, 16)                                                  \
    M(PF_SoundWorld, num_samples, 16, 4)                                         \
    M(PF_SoundWorld, dataP, 24, 8)                                               \
    M(PF_InteractCallbacks, checkout_param, 0, 8)                                \
    M(PF_InteractCallbacks, checkin_param, 8, 8)                                 \
    M(PF_InteractCallbacks, add_param, 16, 8)                                    \
    M(PF_InteractCallbacks, abort, 24, 8)                                        \
    M(PF_InteractCallbacks, progress, 32, 8)                                     \
    M(PF_InteractCallbacks, register_ui, 40, 8)                                  \
    M(PF_InteractCallbacks, checkout_layer_audio, 48, 8)                         \
    M(PF_InteractCallbacks, checkin_layer_audio, 56, 8)                          \
    M(PF_InteractCallbacks, get_audio_data, 64, 8)                               \
    M(PF_InteractCallbacks, reserved_str, 72, 24)                                \
    M(PF_InteractCallbacks, reserved, 96, 80)                                    \
    M(PF_InData, inter, 0, 176)                                                  \
    M(PF_InData, utils, 176, 8)                                                  \
    M(PF_InData, effect_ref, 184, 8)                                             \
    M(PF_InData, quality, 192, 4)                                                \
    M(PF_InData, version, 196, 4)                                                \
    M(PF_InData, serial_num, 200, 4)                                             \
    M(PF_InData, appl_id, 204, 4)                                                \
    M(PF_InData, num_params, 208, 4)                                             \
    M(PF_InData, reserved, 212, 4)                                               \
    M(PF_InData, what_cpu, 216, 4)                                               \
    M(PF_InData, what_fpu, 220, 4)                                               \
    M(PF_InData, current_time, 224, 4)                                           \
    M(PF_InData, time_step, 228, 4)                                              \
    M(PF_InData, total_time, 232, 4)                                             \
    M(PF_InData, local_time_step, 236, 4)                                        \
    M(PF_InData, time_scale, 240, 4)                                             \
    M(PF_InData, field, 244, 4)                                                  \
    M(PF_InData, shutter_angle, 248, 4)                                          \
    M(PF_InData, width, 252, 4)                                                  \
    M(PF_InData, height, 256, 4)                                                 \
    M(PF_InData, extent_hint, 260, 16)                                           \
    M(PF_InData, output_origin_x, 276, 4)                                        \
    M(PF_InData, output_origin_y, 280, 4)                                        \
    M(PF_InData, downsample_x, 284, 8)                                           \
    M(PF_InData, downsample_y, 292, 8)                                           \
    M(PF_InData, pixel_aspect_ratio, 300, 8)                                     \
    M(PF_InData, in_flags, 308, 4)                                               \
    M(PF_InData, global_data, 312, 8)                                            \
    M(PF_InData, sequence_data, 320, 8)                                          \
    M(PF_InData, frame_data, 328, 8)                                             \
    M(PF_InData, start_sampL, 336, 4)                                            \
    M(PF_InData, dur_sampL, 340, 4)                                              \
    M(PF_InData, total_sampL, 344, 4)                                            \
    M(PF_InData, src_snd, 352, 32)                                               \
    M(PF_InData, pica_basicP, 384, 8)                                            \
    M(PF_InData, pre_effect_source_origin_x, 392, 4)                             \
    M(PF_InData, pre_effect_source_origin_y, 396, 4)                             \
    M(PF_InData, shutter_phase, 400, 4)                                          \
    M(PF_OutData, my_version, 0, 4)                                              \
    M(PF_OutData, name, 4, 32)                                                   \
    M(PF_OutData, global_data, 40, 8)                                            \
    M(PF_OutData, num_params, 48, 4)                                             \
    M(PF_OutData, sequence_data, 56, 8)                                          \
    M(PF_OutData, flat_sdata_size, 64, 4)                                        \
    M(PF_OutData, frame_data, 72, 8)                                             \
    M(PF_OutData, width, 80, 4)                                                  \
    M(PF_OutData, height, 84, 4)                                                 \
    M(PF_OutData, origin, 88, 8)                                                 \
    M(PF_OutData, out_flags, 96, 4)                                              \
    M(PF_OutData, return_msg, 100, 256)                                          \
    M(PF_OutData, start_sampL, 356, 4)                                           \
    M(PF_OutData, dur_sampL, 360, 4)                                             \
    M(PF_OutData, dest_snd, 368, 32)                                             \
    M(PF_OutData, out_flags2, 400, 4)                                            \
    M(PF_UserChangedParamExtra, param_index, 0, 4)                               \
    M(PF_GPUDeviceSetupInput, what_gpu, 0, 4)                                    \
    M(PF_GPUDeviceSetupInput, device_index, 4, 4)                                \
    M(PF_GPUDeviceSetupOutput, gpu_data, 0, 8)                                   \
    M(PF_GPUDeviceSetupExtra, input, 0, 8)                                       \
    M(PF_GPUDeviceSetupExtra, output, 8, 8)                                      \
    M(PF_GPUDeviceSetdownInput, gpu_data, 0, 8)                                  \
    M(PF_GPUDeviceSetdownInput, what_gpu, 8, 4)                                  \
    M(PF_GPUDeviceSetdownInput, device_index, 12, 4)                             \
    M(PF_GPUDeviceSetdownExtra, input, 0, 8)                                     \
    M(PF_GPUDeviceInfo, device_framework, 0, 4)                                  \
    M(PF_GPUDeviceInfo, compatibleB, 4, 1)                                       \
    M(PF_GPUDeviceInfo, platformPV, 8, 8)                                        \
    M(PF_GPUDeviceInfo, devicePV, 16, 8)                                         \
    M(PF_GPUDeviceInfo, contextPV, 24, 8)                                        \
    M(PF_GPUDeviceInfo, command_queuePV, 32, 8)                                  \
    M(PF_GPUDeviceInfo, offscreen_opengl_contextPV, 40, 8)                       \
    M(PF_GPUDeviceInfo, offscreen_opengl_devicePV, 48, 8)                        \
    M(PF_GPUDeviceSuite1, GetDeviceCount, 0, 8)                                  \
    M(PF_GPUDeviceSuite1, GetDeviceInfo, 8, 8)                                   \
    M(PF_GPUDeviceSuite1, AcquireExclusiveDeviceAccess, 16, 8)                   \
    M(PF_GPUDeviceSuite1, ReleaseExclusiveDeviceAccess, 24, 8)                   \
    M(PF_GPUDeviceSuite1, AllocateDeviceMemory, 32, 8)                           \
    M(PF_GPUDeviceSuite1, FreeDeviceMemory, 40, 8)                               \
    M(PF_GPUDeviceSuite1, PurgeDeviceMemory, 48, 8)                              \
    M(PF_GPUDeviceSuite1, AllocateHostMemory, 56, 8)                             \
    M(PF_GPUDeviceSuite1, FreeHostMemory, 64, 8)                                 \
    M(PF_GPUDeviceSuite1, PurgeHostMemory, 72, 8)                                \
    M(PF_GPUDeviceSuite1, CreateGPUWorld, 80, 8)                                 \
    M(PF_GPUDeviceSuite1, DisposeGPUWorld, 88, 8)                                \
    M(PF_GPUDeviceSuite1, GetGPUWorldData, 96, 8)                                \
    M(PF_GPUDeviceSuite1, GetGPUWorldSize, 104, 8)                               \
    M(PF_GPUDeviceSuite1, GetGPUWorldDeviceIndex, 112, 8)                        \
    M(PF_RenderRequest, rect, 0, 16)                                             \
    M(PF_RenderRequest, field, 16, 4)                                            \
    M(PF_RenderRequest, channel_mask, 20, 4)                                     \
    M(PF_RenderRequest, preserve_rgb_of_zero_alpha, 24, 1)                       \
    M(PF_RenderRequest, unused, 25, 3)                                           \
    M(PF_RenderRequest, reserved, 28, 16)                                        \
    M(PF_CheckoutResult, result_rect, 0, 16)                                     \
    M(PF_CheckoutResult, max_result_rect, 16, 16)                                \
    M(PF_CheckoutResult, par, 32, 8)                                             \
    M(PF_CheckoutResult, solid, 40, 1)                                           \
    M(PF_CheckoutResult, reservedB, 41, 3)                                       \
    M(PF_CheckoutResult, ref_width, 44, 4)                                       \
    M(PF_CheckoutResult, ref_height, 48, 4)                                      \
    M(PF_CheckoutResult, reserved, 52, 24)                                       \
    M(PF_PreRenderInput, output_request, 0, 44)                                  \
    M(PF_PreRenderInput, bitdepth, 44, 2)                                        \
    M(PF_PreRenderInput, gpu_data, 48, 8)                                        \
    M(PF_PreRenderInput, what_gpu, 56, 4)                                        \
    M(PF_PreRenderInput, device_index, 60, 4)                                    \
    M(PF_PreRenderOutput, result_rect, 0, 16)                                    \
    M(PF_PreRenderOutput, max_result_rect, 16, 16)                               \
    M(PF_PreRenderOutput, solid, 32, 1)                                          \
    M(PF_PreRenderOutput, reserved, 33, 1)                                       \
    M(PF_PreRenderOutput, flags, 34, 2)                                          \
    M(PF_PreRenderOutput, pre_render_data, 40, 8)                                \
    M(PF_PreRenderOutput, delete_pre_render_data_func, 48, 8)                    \
    M(PF_PreRenderCallbacks, checkout_layer, 0, 8)                               \
    M(PF_PreRenderCallbacks, GuidMixInPtr, 8, 8)                                 \
    M(PF_PreRenderExtra, input, 0, 8)                                            \
    M(PF_PreRenderExtra, output, 8, 8)                                           \
    M(PF_PreRenderExtra, cb, 16, 8)                                              \
    M(PF_SmartRenderInput, output_request, 0, 44)                                \
    M(PF_SmartRenderInput, bitdepth, 44, 2)                                      \
    M(PF_SmartRenderInput, pre_render_data, 48, 8)                               \
    M(PF_SmartRenderInput, gpu_data, 56, 8)                                      \
    M(PF_SmartRenderInput, what_gpu, 64, 4)                                      \
    M(PF_SmartRenderInput, device_index, 68, 4)                                  \
    M(PF_SmartRenderCallbacks, checkout_layer_pixels, 0, 8)                      \
    M(PF_SmartRenderCallbacks, checkin_layer_pixels, 8, 8)                       \
    M(PF_SmartRenderCallbacks, checkout_output, 16, 8)                           \
    M(PF_SmartRenderExtra, input, 0, 8)                                          \
    M(PF_SmartRenderExtra, cb, 8, 8)                                             \
    M(PF_HandleSuite1, host_new_handle, 0, 8)                                    \
    M(PF_HandleSuite1, host_lock_handle, 8, 8)                                   \
    M(PF_HandleSuite1, host_unlock_handle, 16, 8)                                \
    M(PF_HandleSuite1, host_dispose_handle, 24, 8)                               \
    M(PF_HandleSuite1, host_get_handle_size, 32, 8)                              \
    M(PF_HandleSuite1, host_resize_handle, 40, 8)                                \
    M(PF_WorldSuite2, PF_NewWorld, 0, 8)                                         \
    M(PF_WorldSuite2, PF_DisposeWorld, 8, 8)                                     \
    M(PF_WorldSuite2, PF_GetPixelFormat, 16, 8)                                  \
    M(PF_App_Color, red, 0, 2)                                                   \
    M(PF_App_Color, green, 2, 2)                                                 \
    M(PF_App_Color, blue, 4, 2)                                                  \
    M(PFAppSuite6, PF_AppGetBgColor, 0, 8)                                       \
    M(PFAppSuite6, PF_AppGetColor, 8, 8)                                         \
    M(PFAppSuite6, PF_AppGetLanguage, 16, 8)                                     \
    M(PFAppSuite6, PF_GetPersonalInfo, 24, 8)                                    \
    M(PFAppSuite6, PF_GetFontStyleSheet, 32, 8)                                  \
    M(PFAppSuite6, PF_SetCursor, 40, 8)                                          \
    M(PFAppSuite6, PF_IsRenderEngine, 48, 8)                                     \
    M(PFAppSuite6, PF_AppColorPickerDialog, 56, 8)                               \
    M(PFAppSuite6, PF_GetMouse, 64, 8)                                           \
    M(PFAppSuite6, PF_InvalidateRect, 72, 8)                                     \
    M(PFAppSuite6, PF_ConvertLocalToGlobal, 80, 8)                               \
    M(PFAppSuite6, PF_GetColorAtGlobalPoint, 88, 8)                              \
    M(PFAppSuite6, PF_CreateNewAppProgressDialog, 96, 8)                         \
    M(PFAppSuite6, PF_AppProgressDialogUpdate, 104, 8)                           \
    M(PFAppSuite6, PF_DisposeAppProgressDialog, 112, 8)                          \
    M(PF_State, reservedAL, 0, 16)                                               \
    M(PF_ParamUtilsSuite3, PF_UpdateParamUI, 0, 8)                               \
    M(PF_ParamUtilsSuite3, PF_GetCurrentState, 8, 8)                             \
    M(PF_ParamUtilsSuite3, PF_AreStatesIdentical, 16, 8)                         \
    M(PF_ParamUtilsSuite3, PF_IsIdenticalCheckout, 24, 8)                        \
    M(PF_ParamUtilsSuite3, PF_FindKeyframeTime, 32, 8)                           \
    M(PF_ParamUtilsSuite3, PF_GetKeyframeCount, 40, 8)                           \
    M(PF_ParamUtilsSuite3, PF_CheckoutKeyframe, 48, 8)                           \
    M(PF_ParamUtilsSuite3, PF_CheckinKeyframe, 56, 8)                            \
    M(PF_ParamUtilsSuite3, PF_KeyIndexToTime, 64, 8)                             \
    M(PF_EffectCustomUISuite2, PF_GetDrawingReference, 0, 8)                     \
    M(PF_EffectCustomUISuite2, PF_GetContextAsyncManager, 8, 8)                  \
    M(PF_EffectCustomUIOverlayThemeSuite1, PF_GetPreferredForegroundColor, 0, 8) \
    M(PF_EffectCustomUIOverlayThemeSuite1, PF_GetPreferredShadowColor, 8, 8)     \
    M(PF_EffectCustomUIOverlayThemeSuite1, PF_GetPreferredStrokeWidth, 16, 8)    \
    M(PF_EffectCustomUIOverlayThemeSuite1, PF_GetPreferredVertexSize, 24, 8)     \
    M(PF_EffectCustomUIOverlayThemeSuite1, PF_GetPreferredShadowOffset, 32, 8)   \
    M(PF_EffectCustomUIOverlayThemeSuite1, PF_StrokePath, 40, 8)                 \
    M(PF_EffectCustomUIOverlayThemeSuite1, PF_FillPath, 48, 8)                   \
    M(PF_EffectCustomUIOverlayThemeSuite1, PF_FillVertex, 56, 8)                 \
    M(AEGP_UtilitySuite6, AEGP_ReportInfo, 0, 8)                                 \
    M(AEGP_UtilitySuite6, AEGP_ReportInfoUnicode, 8, 8)                          \
    M(AEGP_UtilitySuite6, AEGP_GetDriverPluginInitFuncVersion, 16, 8)            \
    M(AEGP_UtilitySuite6, AEGP_GetDriverImplementationVersion, 24, 8)            \
    M(AEGP_UtilitySuite6, AEGP_StartQuietErrors, 32, 8)                          \
    M(AEGP_UtilitySuite6, AEGP_EndQuietErrors, 40, 8)                            \
    M(AEGP_UtilitySuite6, AEGP_GetLastErrorMessage, 48, 8)                       \
    M(AEGP_UtilitySuite6, AEGP_StartUndoGroup, 56, 8)                            \
    M(AEGP_UtilitySuite6, AEGP_EndUndoGroup, 64, 8)                              \
    M(AEGP_UtilitySuite6, AEGP_RegisterWithAEGP, 72, 8)                          \
    M(AEGP_UtilitySuite6, AEGP_GetMainHWND, 80, 8)                               \
    M(AEGP_UtilitySuite6, AEGP_ShowHideAllFloaters, 88, 8)                       \
    M(AEGP_UtilitySuite6, AEGP_PaintPalGetForeColor, 96, 8)                      \
    M(AEGP_UtilitySuite6, AEGP_PaintPalGetBackColor, 104, 8)                     \
    M(AEGP_UtilitySuite6, AEGP_PaintPalSetForeColor, 112, 8)                     \
    M(AEGP_UtilitySuite6, AEGP_PaintPalSetBackColor, 120, 8)                     \
    M(AEGP_UtilitySuite6, AEGP_CharPalGetFillColor, 128, 8)                      \
    M(AEGP_UtilitySuite6, AEGP_CharPalGetStrokeColor, 136, 8)                    \
    M(AEGP_UtilitySuite6, AEGP_CharPalSetFillColor, 144, 8)                      \
    M(AEGP_UtilitySuite6, AEGP_CharPalSetStrokeColor, 152, 8)                    \
    M(AEGP_UtilitySuite6, AEGP_CharPalIsFillColorUIFrontmost, 160, 8)            \
    M(AEGP_UtilitySuite6, AEGP_ConvertFpLongToHSFRatio, 168, 8)                  \
    M(AEGP_UtilitySuite6, AEGP_ConvertHSFRatioToFpLong, 176, 8)                  \
    M(AEGP_UtilitySuite6, AEGP_CauseIdleRoutinesToBeCalled, 184, 8)              \
    M(AEGP_UtilitySuite6, AEGP_GetSuppressInteractiveUI, 192, 8)                 \
    M(AEGP_UtilitySuite6, AEGP_WriteToOSConsole, 200, 8)                         \
    M(AEGP_UtilitySuite6, AEGP_WriteToDebugLog, 208, 8)                          \
    M(AEGP_UtilitySuite6, AEGP_IsScriptingAvailable, 216, 8)                     \
    M(AEGP_UtilitySuite6, AEGP_ExecuteScript, 224, 8)                            \
    M(AEGP_UtilitySuite6, AEGP_HostIsActivated, 232, 8)                          \
    M(AEGP_UtilitySuite6, AEGP_GetPluginPlatformRef, 240, 8)                     \
    M(AEGP_UtilitySuite6, AEGP_UpdateFontList, 248, 8)                           \
    M(AEGP_UtilitySuite6, AEGP_GetPluginPaths, 256, 8)                           \
    M(AEGP_ColorVal, alphaF, 0, 8)                                               \
    M(AEGP_ColorVal, redF, 8, 8)                                                 \
    M(AEGP_ColorVal, greenF, 16, 8)                                              \
    M(AEGP_ColorVal, blueF, 24, 8)                                               \
    M(AEGP_ErrReportState, reservedAL, 0, 48)                                    \
    M(A_Ratio, num, 0, 4)                                                        \
    M(A_Ratio, den, 4, 4)                                                        \
    M(PF_AppPersonalTextInfo, name, 0, 64)                                       \
    M(PF_AppPersonalTextInfo, org, 64, 64)                                       \
    M(PF_AppPersonalTextInfo, serial_str, 128, 64)                               \
    M(PF_FontName, font_nameAC, 0, 256)                                          \
    M(LOGCONTEXTA, lcName, 0, 40)                                                \
    M(LOGCONTEXTA, lcOptions, 40, 4)                                             \
    M(LOGCONTEXTA, lcStatus, 44, 4)                                              \
    M(LOGCONTEXTA, lcLocks, 48, 4)                                               \
    M(LOGCONTEXTA, lcMsgBase, 52, 4)                                             \
    M(LOGCONTEXTA, lcDevice, 56, 4)                                              \
    M(LOGCONTEXTA, lcPktRate, 60, 4)                                             \
    M(LOGCONTEXTA, lcPktData, 64, 4)                                             \
    M(LOGCONTEXTA, lcPktMode, 68, 4)                                             \
    M(LOGCONTEXTA, lcMoveMask, 72, 4)                                            \
    M(LOGCONTEXTA, lcBtnDnMask, 76, 4)                                           \
    M(LOGCONTEXTA, lcBtnUpMask, 80, 4)                                           \
    M(LOGCONTEXTA, lcInOrgX, 84, 4)                                              \
    M(LOGCONTEXTA, lcInOrgY, 88, 4)                                              \
    M(LOGCONTEXTA, lcInOrgZ, 92, 4)                                              \
    M(LOGCONTEXTA, lcInExtX, 96, 4)                                              \
    M(LOGCONTEXTA, lcInExtY, 100, 4)                                             \
    M(LOGCONTEXTA, lcInExtZ, 104, 4)                                             \
    M(LOGCONTEXTA, lcOutOrgX, 108, 4)                                            \
    M(LOGCONTEXTA, lcOutOrgY, 112, 4)                                            \
    M(LOGCONTEXTA, lcOutOrgZ, 116, 4)                                            \
    M(LOGCONTEXTA, lcOutExtX, 120, 4)                                            \
    M(LOGCONTEXTA, lcOutExtY, 124, 4)                                            \
    M(LOGCONTEXTA, lcOutExtZ, 128, 4)                                            \
    M(LOGCONTEXTA, lcSensX, 132, 4)                                              \
    M(LOGCONTEXTA, lcSensY, 136, 4)                                              \
    M(LOGCONTEXTA, lcSensZ, 140, 4)                                              \
    M(LOGCONTEXTA, lcSysMode, 144, 4)                                            \
    M(LOGCONTEXTA, lcSysOrgX, 148, 4)                                            \
    M(LOGCONTEXTA, lcSysOrgY, 152, 4)                                            \
    M(LOGCONTEXTA, lcSysExtX, 156, 4)                                            \
    M(LOGCONTEXTA, lcSysExtY, 160, 4)                                            \
    M(LOGCONTEXTA, lcSysSensX, 164, 4)                                           \
    M(LOGCONTEXTA, lcSysSensY, 168, 4)                                           \
    M(AXIS, axMin, 0, 4)                                                         \
    M(AXIS, axMax, 4, 4)                                                         \
    M(AXIS, axUnits, 8, 4)                                                       \
    M(AXIS, axResolution, 12, 4)                                                 \
    M(brenvallis::TabletPacket, status, 0, 4)                                    \
    M(brenvallis::TabletPacket, time, 4, 4)                                      \
    M(brenvallis::TabletPacket, serial, 8, 4)                                    \
    M(brenvallis::TabletPacket, cursor, 12, 4)                                   \
    M(brenvallis::TabletPacket, buttons, 16, 4)                                  \
    M(brenvallis::TabletPacket, x, 20, 4)                                        \
    M(brenvallis::TabletPacket, y, 24, 4)                                        \
    M(brenvallis::TabletPacket, pressure, 28, 4)                                 \
    /* end */

#define BV_HOST_CONSTANTS(C)                                               \
    C(PF_Arbitrary_NEW_FUNC, 0LL, 32)                                      \
    C(PF_Arbitrary_DISPOSE_FUNC, 1LL, 32)                                  \
    C(PF_Arbitrary_COPY_FUNC, 2LL, 32)                                     \
    C(PF_Arbitrary_FLAT_SIZE_FUNC, 3LL, 32)                                \
    C(PF_Arbitrary_FLATTEN_FUNC, 4LL, 32)                                  \
    C(PF_Arbitrary_UNFLATTEN_FUNC, 5LL, 32)                                \
    C(PF_Arbitrary_INTERP_FUNC, 6LL, 32)                                   \
    C(PF_Arbitrary_COMPARE_FUNC, 7LL, 32)                                  \
    C(PF_Arbitrary_PRINT_SIZE_FUNC, 8LL, 32)                               \
    C(PF_Arbitrary_PRINT_FUNC, 9LL, 32)                                    \
    C(PF_Arbitrary_SCAN_FUNC, 10LL, 32)                                    \
    C(PF_ArbCompare_EQUAL, 0LL, 32)                                        \
    C(PF_ArbCompare_LESS, 1LL, 32)                                         \
    C(PF_ArbCompare_MORE, 2LL, 32)                                         \
    C(PF_ArbCompare_NOT_EQUAL, 3LL, 32)                                    \
    C(PF_ArbPrint_NONE, 0LL, 32)                                           \
    C(PF_ArbPrint_ABBREVIATED, 1LL, 32)                                    \
    C(PF_Cmd_ABOUT, 0LL, 32)                                               \
    C(PF_Cmd_GLOBAL_SETUP, 1LL, 32)                                        \
    C(PF_Cmd_UNUSED_0, 2LL, 32)                                            \
    C(PF_Cmd_GLOBAL_SETDOWN, 3LL, 32)                                      \
    C(PF_Cmd_PARAMS_SETUP, 4LL, 32)                                        \
    C(PF_Cmd_SEQUENCE_SETUP, 5LL, 32)                                      \
    C(PF_Cmd_SEQUENCE_RESETUP, 6LL, 32)                                    \
    C(PF_Cmd_SEQUENCE_FLATTEN, 7LL, 32)                                    \
    C(PF_Cmd_SEQUENCE_SETDOWN, 8LL, 32)                                    \
    C(PF_Cmd_DO_DIALOG, 9LL, 32)                                           \
    C(PF_Cmd_FRAME_SETUP, 10LL, 32)                                        \
    C(PF_Cmd_RENDER, 11LL, 32)                                             \
    C(PF_Cmd_FRAME_SETDOWN, 12LL, 32)                                      \
    C(PF_Cmd_USER_CHANGED_PARAM, 13LL, 32)                                 \
    C(PF_Cmd_UPDATE_PARAMS_UI, 14LL, 32)                                   \
    C(PF_Cmd_EVENT, 15LL, 32)                                              \
    C(PF_Cmd_GET_EXTERNAL_DEPENDENCIES, 16LL, 32)                          \
    C(PF_Cmd_COMPLETELY_GENERAL, 17LL, 32)                                 \
    C(PF_Cmd_QUERY_DYNAMIC_FLAGS, 18LL, 32)                                \
    C(PF_Cmd_AUDIO_RENDER, 19LL, 32)                                       \
    C(PF_Cmd_AUDIO_SETUP, 20LL, 32)                                        \
    C(PF_Cmd_AUDIO_SETDOWN, 21LL, 32)                                      \
    C(PF_Cmd_ARBITRARY_CALLBACK, 22LL, 32)                                 \
    C(PF_Cmd_SMART_PRE_RENDER, 23LL, 32)                                   \
    C(PF_Cmd_SMART_RENDER, 24LL, 32)                                       \
    C(PF_Cmd_RESERVED1, 25LL, 32)                                          \
    C(PF_Cmd_RESERVED2, 26LL, 32)                                          \
    C(PF_Cmd_RESERVED3, 27LL, 32)                                          \
    C(PF_Cmd_GET_FLATTENED_SEQUENCE_DATA, 28LL, 32)                        \
    C(PF_Cmd_TRANSLATE_PARAMS_TO_PREFS, 29LL, 32)                          \
    C(PF_Cmd_RESERVED4, 30LL, 32)                                          \
    C(PF_Cmd_SMART_RENDER_GPU, 31LL, 32)                                   \
    C(PF_Cmd_GPU_DEVICE_SETUP, 32LL, 32)                                   \
    C(PF_Cmd_GPU_DEVICE_SETDOWN, 33LL, 32)                                 \
    C(PF_Cmd_NUM_CMDS, 34LL, 32)                                           \
    C(PF_Err_NONE, 0LL, 32)                                                \
    C(PF_Err_OUT_OF_MEMORY, 4LL, 32)                                       \
    C(PF_Err_INTERNAL_STRUCT_DAMAGED, 512LL, 32)                           \
    C(PF_Err_INVALID_INDEX, 513LL, 32)                                     \
    C(PF_Err_UNRECOGNIZED_PARAM_TYPE, 514LL, 32)                           \
    C(PF_Err_INVALID_CALLBACK, 515LL, 32)                                  \
    C(PF_Err_BAD_CALLBACK_PARAM, 516LL, 32)                                \
    C(PF_Interrupt_CANCEL, 517LL, 32)                                      \
    C(PF_Err_CANNOT_PARSE_KEYFRAME_TEXT, 518LL, 32)                        \
    C(PF_LayerDefault_NONE, 0LL, 32)                                       \
    C(PF_LayerDefault_MYSELF, -1LL, 32)                                    \
    C(PF_MAX_CHAN8, 255LL, 32)                                             \
    C(PF_HALF_CHAN8, 128LL, 32)                                            \
    C(PF_MAX_CHAN16, 32768LL, 32)                                          \
    C(PF_HALF_CHAN16, 16384LL, 32)                                         \
    C(PF_PixelFormat_ARGB32, 1650946657LL, 32)                             \
    C(PF_PixelFormat_ARGB64, 909206881LL, 32)                              \
    C(PF_PixelFormat_ARGB128, 842229089LL, 32)                             \
    C(PF_PixelFormat_GPU_BGRA128, 1094992704LL, 32)                        \
    C(PF_PixelFormat_RESERVED, 1631863616LL, 32)                           \
    C(PF_PixelFormat_BGRA32, 1634887522LL, 32)                             \
    C(PF_PixelFormat_VUYA32, 1635349878LL, 32)                             \
    C(PF_PixelFormat_NTSCDV25, 846100068LL, 32)                            \
    C(PF_PixelFormat_PALDV25, 846231140LL, 32)                             \
    C(PF_PixelFormat_INVALID, 1717854562LL, 32)                            \
    C(kDRAWBOT_FillType_EvenOdd, 0LL, 32)                                  \
    C(kDRAWBOT_FillType_Winding, 1LL, 32)                                  \
    C(kDRAWBOT_FillType_Default, 1LL, 32)                                  \
    C(kDRAWBOT_TextAlignment_Left, 0LL, 32)                                \
    C(kDRAWBOT_TextAlignment_Center, 1LL, 32)                              \
    C(kDRAWBOT_TextAlignment_Right, 2LL, 32)                               \
    C(kDRAWBOT_TextAlignment_Default, 0LL, 32)                             \
    C(kDRAWBOT_TextTruncation_None, 0LL, 32)                               \
    C(kDRAWBOT_TextTruncation_End, 1LL, 32)                                \
    C(kDRAWBOT_TextTruncation_EndEllipsis, 2LL, 32)                        \
    C(kDRAWBOT_TextTruncation_PathEllipsis, 3LL, 32)                       \
    C(kDRAWBOT_AntiAliasPolicy_None, 0LL, 32)                              \
    C(kDRAWBOT_AntiAliasPolicy_Med, 1LL, 32)                               \
    C(kDRAWBOT_AntiAliasPolicy_High, 2LL, 32)                              \
    C(kDRAWBOT_InterpolationPolicy_None, 0LL, 32)                          \
    C(kDRAWBOT_InterpolationPolicy_Med, 1LL, 32)                           \
    C(kDRAWBOT_InterpolationPolicy_High, 2LL, 32)                          \
    C(kDRAWBOT_PixelLayout_24RGB, 0LL, 32)                                 \
    C(kDRAWBOT_PixelLayout_24BGR, 1LL, 32)                                 \
    C(kDRAWBOT_PixelLayout_32RGB, 2LL, 32)                                 \
    C(kDRAWBOT_PixelLayout_32BGR, 3LL, 32)                                 \
    C(kDRAWBOT_PixelLayout_32ARGB_Straight, 4LL, 32)                       \
    C(kDRAWBOT_PixelLayout_32ARGB_Premul, 5LL, 32)                         \
    C(kDRAWBOT_PixelLayout_32BGRA_Straight, 6LL, 32)                       \
    C(kDRAWBOT_PixelLayout_32BGRA_Premul, 7LL, 32)                         \
    C(PF_Window_NONE, -1LL, 32)                                            \
    C(PF_Window_COMP, 0LL, 32)                                             \
    C(PF_Window_LAYER, 1LL, 32)                                            \
    C(PF_Window_EFFECT, 2LL, 32)                                           \
    C(PF_Window_PREVIEW, 3LL, 32)                                          \
    C(PF_Event_NONE, -1LL, 32)                                             \
    C(PF_Event_NEW_CONTEXT, 0LL, 32)                                       \
    C(PF_Event_ACTIVATE, 1LL, 32)                                          \
    C(PF_Event_DO_CLICK, 2LL, 32)                                          \
    C(PF_Event_DRAG, 3LL, 32)                                              \
    C(PF_Event_DRAW, 4LL, 32)                                              \
    C(PF_Event_DEACTIVATE, 5LL, 32)                                        \
    C(PF_Event_CLOSE_CONTEXT, 6LL, 32)                                     \
    C(PF_Event_IDLE, 7LL, 32)                                              \
    C(PF_Event_ADJUST_CURSOR, 9LL, 32)                                     \
    C(PF_Event_KEYDOWN, 10LL, 32)                                          \
    C(PF_Event_MOUSE_EXITED, 11LL, 32)                                     \
    C(PF_CustomEFlag_NONE, 0LL, 32)                                        \
    C(PF_CustomEFlag_COMP, 1LL, 32)                                        \
    C(PF_CustomEFlag_LAYER, 2LL, 32)                                       \
    C(PF_CustomEFlag_EFFECT, 4LL, 32)                                      \
    C(PF_CustomEFlag_PREVIEW, 8LL, 32)                                     \
    C(PF_Mod_NONE, 0LL, 32)                                                \
    C(PF_Mod_CMD_CTRL_KEY, 256LL, 32)                                      \
    C(PF_Mod_SHIFT_KEY, 512LL, 32)                                         \
    C(PF_Mod_CAPS_LOCK_KEY, 1024LL, 32)                                    \
    C(PF_Mod_OPT_ALT_KEY, 2048LL, 32)                                      \
    C(PF_Mod_MAC_CONTROL_KEY, 4096LL, 32)                                  \
    C(PF_EI_NONE, 0LL, 32)                                                 \
    C(PF_EI_DONT_DRAW, 1LL, 32)                                            \
    C(PF_EO_NONE, 0LL, 32)                                                 \
    C(PF_EO_HANDLED_EVENT, 1LL, 32)                                        \
    C(PF_EO_ALWAYS_UPDATE, 2LL, 32)                                        \
    C(PF_EO_NEVER_UPDATE, 4LL, 32)                                         \
    C(PF_EO_UPDATE_NOW, 8LL, 32)                                           \
    C(PF_Cursor_CUSTOM, 1LL, 32)                                           \
    C(PF_Cursor_NONE, 0LL, 32)                                             \
    C(PF_Cursor_ARROW, 2LL, 32)                                            \
    C(PF_Cursor_HOLLOW_ARROW, 3LL, 32)                                     \
    C(PF_EA_NONE, 0LL, 32)                                                 \
    C(PF_EA_PARAM_TITLE, 1LL, 32)                                          \
    C(PF_EA_CONTROL, 2LL, 32)                                              \
    C(PF_ControlCode_Unknown, 65535LL, 32)                                 \
    C(PF_ControlCode_Space, 1LL, 32)                                       \
    C(PF_ControlCode_Backspace, 2LL, 32)                                   \
    C(PF_ControlCode_Tab, 3LL, 32)                                         \
    C(PF_ControlCode_Return, 4LL, 32)                                      \
    C(PF_ControlCode_Enter, 5LL, 32)                                       \
    C(PF_ControlCode_Escape, 6LL, 32)                                      \
    C(PF_ControlCode_Delete, 35LL, 32)                                     \
    C(PF_ControlCode_Home, 36LL, 32)                                       \
    C(PF_ControlCode_End, 37LL, 32)                                        \
    C(PF_ControlCode_PageUp, 38LL, 32)                                     \
    C(PF_ControlCode_PageDown, 39LL, 32)                                   \
    C(PF_ControlCode_Left, 42LL, 32)                                       \
    C(PF_ControlCode_Right, 43LL, 32)                                      \
    C(PF_ControlCode_Up, 44LL, 32)                                         \
    C(PF_ControlCode_Down, 45LL, 32)                                       \
    C(PF_KEYCODE_FLAG_Printable, -2147483648LL, 32)                        \
    C(PF_OutFlag_NONE, 0LL, 32)                                            \
    C(PF_OutFlag_KEEP_RESOURCE_OPEN, 1LL, 32)                              \
    C(PF_OutFlag_WIDE_TIME_INPUT, 2LL, 32)                                 \
    C(PF_OutFlag_NON_PARAM_VARY, 4LL, 32)                                  \
    C(PF_OutFlag_SEQUENCE_DATA_NEEDS_FLATTENING, 16LL, 32)                 \
    C(PF_OutFlag_I_DO_DIALOG, 32LL, 32)                                    \
    C(PF_OutFlag_USE_OUTPUT_EXTENT, 64LL, 32)                              \
    C(PF_OutFlag_SEND_DO_DIALOG, 128LL, 32)                                \
    C(PF_OutFlag_DISPLAY_ERROR_MESSAGE, 256LL, 32)                         \
    C(PF_OutFlag_I_EXPAND_BUFFER, 512LL, 32)                               \
    C(PF_OutFlag_PIX_INDEPENDENT, 1024LL, 32)                              \
    C(PF_OutFlag_I_WRITE_INPUT_BUFFER, 2048LL, 32)                         \
    C(PF_OutFlag_I_SHRINK_BUFFER, 4096LL, 32)                              \
    C(PF_OutFlag_WORKS_IN_PLACE, 8192LL, 32)                               \
    C(PF_OutFlag_CUSTOM_UI, 32768LL, 32)                                   \
    C(PF_OutFlag_REFRESH_UI, 131072LL, 32)                                 \
    C(PF_OutFlag_NOP_RENDER, 262144LL, 32)                                 \
    C(PF_OutFlag_I_USE_SHUTTER_ANGLE, 524288LL, 32)                        \
    C(PF_OutFlag_I_USE_AUDIO, 1048576LL, 32)                               \
    C(PF_OutFlag_I_AM_OBSOLETE, 2097152LL, 32)                             \
    C(PF_OutFlag_FORCE_RERENDER, 4194304LL, 32)                            \
    C(PF_OutFlag_PiPL_OVERRIDES_OUTDATA_OUTFLAGS, 8388608LL, 32)           \
    C(PF_OutFlag_I_HAVE_EXTERNAL_DEPENDENCIES, 16777216LL, 32)             \
    C(PF_OutFlag_DEEP_COLOR_AWARE, 33554432LL, 32)                         \
    C(PF_OutFlag_SEND_UPDATE_PARAMS_UI, 67108864LL, 32)                    \
    C(PF_OutFlag2_NONE, 0LL, 32)                                           \
    C(PF_OutFlag2_SUPPORTS_QUERY_DYNAMIC_FLAGS, 1LL, 32)                   \
    C(PF_OutFlag2_I_USE_3D_CAMERA, 2LL, 32)                                \
    C(PF_OutFlag2_I_USE_3D_LIGHTS, 4LL, 32)                                \
    C(PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG, 8LL, 32)               \
    C(PF_OutFlag2_I_AM_THREADSAFE, 16LL, 32)                               \
    C(PF_OutFlag2_CAN_COMBINE_WITH_DESTINATION, 32LL, 32)                  \
    C(PF_OutFlag2_DOESNT_NEED_EMPTY_PIXELS, 64LL, 32)                      \
    C(PF_OutFlag2_REVEALS_ZERO_ALPHA, 128LL, 32)                           \
    C(PF_OutFlag2_PRESERVES_FULLY_OPAQUE_PIXELS, 256LL, 32)                \
    C(PF_OutFlag2_SUPPORTS_SMART_RENDER, 1024LL, 32)                       \
    C(PF_OutFlag2_FLOAT_COLOR_AWARE, 4096LL, 32)                           \
    C(PF_OutFlag2_I_USE_COLORSPACE_ENUMERATION, 8192LL, 32)                \
    C(PF_OutFlag2_I_AM_DEPRECATED, 16384LL, 32)                            \
    C(PF_OutFlag2_PPRO_DO_NOT_CLONE_SEQUENCE_DATA_FOR_RENDER, 32768LL, 32) \
    C(PF_OutFlag2_AUTOMATIC_WIDE_TIME_INPUT, 131072LL, 32)                 \
    C(PF_OutFlag2_I_USE_TIMECODE, 262144LL, 32)                            \
    C(PF_OutFlag2_DEPENDS_ON_UNREFERENCED_MASKS, 524288LL, 32)             \
    C(PF_OutFlag2_OUTPUT_IS_WATERMARKED, 1048576LL, 32)                    \
    C(PF_OutFlag2_I_MIX_GUID_DEPENDENCIES, 2097152LL, 32)                  \
    C(PF_OutFlag2_SUPPORTS_GET_FLATTENED_SEQUENCE_DATA, 8388608LL, 32)     \
    C(PF_OutFlag2_CUSTOM_UI_ASYNC_MANAGER, 16777216LL, 32)                 \
    C(PF_OutFlag2_SUPPORTS_GPU_RENDER_F32, 33554432LL, 32)                 \
    C(PF_OutFlag2_SUPPORTS_THREADED_RENDERING, 134217728LL, 32)            \
    C(PF_OutFlag2_MUTABLE_RENDER_SEQUENCE_DATA_SLOWER, 268435456LL, 32)    \
    C(PF_ParamFlag_RESERVED1, 1LL, 32)                                     \
    C(PF_ParamFlag_CANNOT_TIME_VARY, 2LL, 32)                              \
    C(PF_ParamFlag_CANNOT_INTERP, 4LL, 32)                                 \
    C(PF_ParamFlag_RESERVED2, 8LL, 32)                                     \
    C(PF_ParamFlag_RESERVED3, 16LL, 32)                                    \
    C(PF_ParamFlag_COLLAPSE_TWIRLY, 32LL, 32)                              \
    C(PF_ParamFlag_SUPERVISE, 64LL, 32)                                    \
    C(PF_ParamFlag_START_COLLAPSED, 32LL, 32)                              \
    C(PF_ParamFlag_USE_VALUE_FOR_OLD_PROJECTS, 128LL, 32)                  \
    C(PF_ParamFlag_LAYER_PARAM_IS_TRACKMATTE, 128LL, 32)                   \
    C(PF_ParamFlag_SKIP_REVEAL_WHEN_UNHIDDEN, 512LL, 32)                   \
    C(PF_PUI_NONE, 0LL, 32)                                                \
    C(PF_PUI_TOPIC, 1LL, 32)                                               \
    C(PF_PUI_CONTROL, 2LL, 32)                                             \
    C(PF_PUI_STD_CONTROL_ONLY, 4LL, 32)                                    \
    C(PF_PUI_NO_ECW_UI, 8LL, 32)                                           \
    C(PF_PUI_ECW_SEPARATOR, 16LL, 32)                                      \
    C(PF_PUI_DISABLED, 32LL, 32)                                           \
    C(PF_PUI_DONT_ERASE_TOPIC, 64LL, 32)                                   \
    C(PF_PUI_DONT_ERASE_CONTROL, 128LL, 32)                                \
    C(PF_PUI_RADIO_BUTTON, 256LL, 32)                                      \
    C(PF_PUI_INVISIBLE, 512LL, 32)                                         \
    C(PF_ChangeFlag_NONE, 0LL, 32)                                         \
    C(PF_ChangeFlag_CHANGED_VALUE, 1LL, 32)                                \
    C(PF_ChangeFlag_RESERVED, 2LL, 32)                                     \
    C(PF_ChangeFlag_SET_TO_VARY, 4LL, 32)                                  \
    C(PF_ChangeFlag_SET_TO_CONSTANT, 8LL, 32)                              \
    C(PF_ValueDisplayFlag_NONE, 0LL, 32)                                   \
    C(PF_ValueDisplayFlag_PERCENT, 1LL, 32)                                \
    C(PF_ValueDisplayFlag_PIXEL, 2LL, 32)                                  \
    C(PF_WorldFlag_DEEP, 1LL, 32)                                          \
    C(PF_WorldFlag_WRITEABLE, 2LL, 32)                                     \
    C(PF_ChannelMask_ALPHA, 1LL, 32)                                       \
    C(PF_ChannelMask_RED, 2LL, 32)                                         \
    C(PF_ChannelMask_GREEN, 4LL, 32)                                       \
    C(PF_ChannelMask_BLUE, 8LL, 32)                                        \
    C(PF_ChannelMask_ARGB, 15LL, 32)                                       \
    C(PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS, 1LL, 32)                   \
    C(PF_RenderOutputFlag_GPU_RENDER_POSSIBLE, 2LL, 32)                    \
    C(PF_RenderOutputFlag_RESERVED1, 4LL, 32)                              \
    C(PF_Field_FRAME, 0LL, 32)                                             \
    C(PF_Field_UPPER, 1LL, 32)                                             \
    C(PF_Field_LOWER, 2LL, 32)                                             \
    C(PF_Quality_DRAWING_AUDIO, -1LL, 32)                                  \
    C(PF_Quality_LO, 0LL, 32)                                              \
    C(PF_Quality_HI, 1LL, 32)                                              \
    C(PF_MAX_EFFECT_NAME_LEN, 31LL, 32)                                    \
    C(PF_MAX_EFFECT_MSG_LEN, 255LL, 32)                                    \
    C(PF_MAX_EFFECT_PARAM_NAME_LEN, 31LL, 32)                              \
    C(PF_MAX_PARAM_DESCRIPTION_LEN, 31LL, 32)                              \
    C(PF_MAX_PARAM_VALUE_LEN, 31LL, 32)                                    \
    C(PF_Param_RESERVED, -1LL, 32)                                         \
    C(PF_Param_LAYER, 0LL, 32)                                             \
    C(PF_Param_SLIDER, 1LL, 32)                                            \
    C(PF_Param_FIX_SLIDER, 2LL, 32)                                        \
    C(PF_Param_ANGLE, 3LL, 32)                                             \
    C(PF_Param_CHECKBOX, 4LL, 32)                                          \
    C(PF_Param_COLOR, 5LL, 32)                                             \
    C(PF_Param_POINT, 6LL, 32)                                             \
    C(PF_Param_POPUP, 7LL, 32)                                             \
    C(PF_Param_CUSTOM, 8LL, 32)                                            \
    C(PF_Param_NO_DATA, 9LL, 32)                                           \
    C(PF_Param_FLOAT_SLIDER, 10LL, 32)                                     \
    C(PF_Param_ARBITRARY_DATA, 11LL, 32)                                   \
    C(PF_Param_PATH, 12LL, 32)                                             \
    C(PF_Param_GROUP_START, 13LL, 32)                                      \
    C(PF_Param_GROUP_END, 14LL, 32)                                        \
    C(PF_Param_BUTTON, 15LL, 32)                                           \
    C(PF_Param_RESERVED2, 16LL, 32)                                        \
    C(PF_Param_RESERVED3, 17LL, 32)                                        \
    C(PF_Param_POINT_3D, 18LL, 32)                                         \
    C(kSPNoError, 0LL, 32)                                                 \
    C(kSPSuiteNotFoundError, 1394689636LL, 32)                             \
    C(PF_GPU_Framework_NONE, 0LL, 32)                                      \
    C(PF_GPU_Framework_OPENCL, 1LL, 32)                                    \
    C(PF_GPU_Framework_METAL, 2LL, 32)                                     \
    C(PF_GPU_Framework_CUDA, 3LL, 32)                                      \
    C(PF_GPU_Framework_DIRECTX, 4LL, 32)                                   \
    C(WTI_INTERFACE, 1LL, 32)                                              \
    C(IFC_NDEVICES, 4LL, 32)                                               \
    C(WTI_DEFSYSCTX, 4LL, 32)                                              \
    C(WTI_DEVICES, 100LL, 32)                                              \
    C(DVC_NCSRTYPES, 3LL, 32)                                              \
    C(DVC_FIRSTCSR, 4LL, 32)                                               \
    C(DVC_NPRESSURE, 15LL, 32)                                             \
    C(WTI_CURSORS, 200LL, 32)                                              \
    C(CSR_PKTDATA, 3LL, 32)                                                \
    C(CSR_BUTTONMAP, 7LL, 32)                                              \
    C(CSR_NPBUTTON, 9LL, 32)                                               \
    C(CXO_SYSTEM, 1LL, 32)                                                 \
    C(CXO_MESSAGES, 4LL, 32)                                               \
    C(CXO_CSRMESSAGES, 8LL, 32)                                            \
    C(CXS_DISABLED, 1LL, 32)                                               \
    C(CXS_OBSCURED, 2LL, 32)                                               \
    C(PK_STATUS, 2LL, 32)                                                  \
    C(PK_TIME, 4LL, 32)                                                    \
    C(PK_SERIAL_NUMBER, 16LL, 32)                                          \
    C(PK_CURSOR, 32LL, 32)                                                 \
    C(PK_BUTTONS, 64LL, 32)                                                \
    C(PK_X, 128LL, 32)                                                     \
    C(PK_Y, 256LL, 32)                                                     \
    C(PK_NORMAL_PRESSURE, 1024LL, 32)                                      \
    C(TPS_PROXIMITY, 1LL, 32)                                              \
    C(TPS_QUEUE_ERR, 2LL, 32)                                              \
    C(LCNAMELEN, 40LL, 32)                                                 \
    C(brenvallis::kTabletPacketData, 1526LL, 32)                           \
    C(CUDA_SUCCESS, 0LL, 32)                                               \
    C(CUDA_ERROR_INVALID_VALUE, 1LL, 32)                                   \
    C(CUDA_ERROR_OUT_OF_MEMORY, 2LL, 32)                                   \
    C(CUDA_ERROR_NOT_INITIALIZED, 3LL, 32)                                 \
    C(CUDA_ERROR_INVALID_IMAGE, 200LL, 32)                                 \
    C(CUDA_ERROR_INVALID_CONTEXT, 201LL, 32)                               \
    C(CUDA_ERROR_INVALID_PTX, 218LL, 32)                                   \
    C(CUDA_ERROR_INVALID_HANDLE, 400LL, 32)                                \
    C(CUDA_ERROR_NOT_FOUND, 500LL, 32)                                     \
    C(CUDA_ERROR_NOT_READY, 600LL, 32)                                     \
    C(CUDA_ERROR_ILLEGAL_ADDRESS, 700LL, 32)                               \
    C(CUDA_ERROR_LAUNCH_FAILED, 719LL, 32)                                 \
    C(CU_EVENT_DEFAULT, 0LL, 32)                                           \
    C(CU_EVENT_BLOCKING_SYNC, 1LL, 32)                                     \
    C(CU_EVENT_DISABLE_TIMING, 2LL, 32)                                    \
    /* end */

#define BV_HOST_STRINGS(S)                                                           \
    S(PF_PLUGIN_DATA_ENTRY_NAME, "PluginDataEntryFunction2")                         \
    S(kPFGPUDeviceSuite, "PF GPU Device Suite")                                      \
    S(kPFHandleSuite, "PF Handle Suite")                                             \
    S(kPFWorldSuite, "PF World Suite")                                               \
    S(kPFAppSuite, "PF AE App Suite")                                                \
    S(kPFParamUtilsSuite, "PF Param Utils Suite")                                    \
    S(kPFEffectCustomUISuite, "PF Effect Custom UI Suite")                           \
    S(kPFEffectCustomUIOverlayThemeSuite, "PF Effect Custom UI Overlay Theme Suite") \
    S(kAEGPUtilitySuite, "AEGP Utility Suite")                                       \
    S(kDRAWBOT_DrawSuite, "DRAWBOT Draw Suite")                                      \
    S(kDRAWBOT_SupplierSuite, "DRAWBOT Supplier Suite")                              \
    S(kDRAWBOT_SurfaceSuite, "DRAWBOT Surface Suite")                                \
    S(kDRAWBOT_PathSuite, "DRAWBOT Path Suite")                                      \
    /* end */

// PF_VERSION(version, subversion, bug version, stage, build) and its packing.
#define BV_HOST_VERSIONS(V)         \
    V(1, 0, 0, 3, 7, 525831u)       \
    V(7, 15, 15, 3, 511, 4194303u)  \
    V(8, 0, 0, 0, 0, 67108864u)     \
    V(9, 0, 0, 3, 7, 67634695u)     \
    V(13, 1, 2, 3, 4, 69768708u)    \
    V(127, 0, 0, 0, 0, 1010302976u) \
    /* end */
