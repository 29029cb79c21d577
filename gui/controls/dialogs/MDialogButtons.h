#pragma once

// Lets the control framework build dialog buttons (MControl::AddDialogButton and the Ok/Cancel
// and Close rows) from MButton, which lives in this layer above it.
void MInstallDialogButtons();
