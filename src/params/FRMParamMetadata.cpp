/*
 * Sets up an empty frame with a fixed height and a minimum width.
 */
#include "FRMParamMetadata.h"

TParamMetadataFrm::TParamMetadataFrm(QWidget* parent) : QFrame(parent) {
  setObjectName("TParamMetadataFrm");
  setFixedHeight(240);
  setMinimumWidth(216);
}

