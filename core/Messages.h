// The program's own message codes (four characters, compared as 32-bit values).
#pragma once

#include "kit/app/Message.h"

enum : uint32 {
	/// Progress view to window (posted): "view", pointer to the view to remove. Without
	/// "view" the window only lays itself out again.
	MSG_REMOVE_VIEW = FourCC("ARAV"),
	/// Job thread to its progress view: "thread_id", int32, the compressor's thread.
	MSG_COMPRESSOR_STARTED = FourCC("ACTI"),
	/// Job thread to its progress view: the archive is complete. No fields.
	MSG_COMPRESSION_FINISHED = FourCC("ACHF"),
	/// Job thread to its progress view: the job failed and left no archive; "reason",
	/// string, says why in a line a user can read.
	MSG_COMPRESSION_FAILED = FourCC("ACFL"),
	/// The progress sampler to a job's progress view: how far the job is ("done",
	/// "total", "fraction", "remaining"; see core::ProgressSampler).
	MSG_JOB_PROGRESS = FourCC("APRG"),
	/// Progress view to window (handed up the view's handlers, not queued): what the
	/// view's progress bar shows has changed
	/// (ACompressView::GetShownProgress). No fields.
	MSG_PROGRESS_CHANGED = FourCC("APCH"),
	/// The progress view's button to the view. No fields.
	MSG_STOP_COMPRESSION = FourCC("ASTC"),
	/// A rule's radio button to the settings panel: "index", int32.
	MSG_RULE_CHOSEN = FourCC("ARCG"),
	/// The close-window check box to the settings panel: "be:value", int32.
	MSG_CLOSE_WINDOW_TOGGLED = FourCC("ACCW"),
	/// The Accept button to the settings panel. No fields.
	MSG_ACCEPT = FourCC("AACC"),
};

static_assert(MSG_REMOVE_VIEW == 0x41524156 && MSG_COMPRESSOR_STARTED == 0x41435449
	&& MSG_COMPRESSION_FINISHED == 0x41434846 && MSG_STOP_COMPRESSION == 0x41535443
	&& MSG_RULE_CHOSEN == 0x41524347 && MSG_CLOSE_WINDOW_TOGGLED == 0x41434357
	&& MSG_ACCEPT == 0x41414343);
