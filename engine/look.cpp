// The authored fields of looks and overheads.
#include "engine/look.h"

#include "engine/content.h"  // field codecs

namespace engine {

// The texts are the keys authors write in JSON, so changing one breaks the templates that use it,
// while a member can be renamed freely.
void Look::Describe(Schema<Look>& schema) {
  schema.Field("figure", &Look::figure)
      .Field("hair", &Look::hair)
      .Field("headwear", &Look::headwear)
      .Field("legs", &Look::legs)
      .Field("sleeves", &Look::sleeves)
      .Field("extras", &Look::extras)
      .Field("skin", &Look::skin)
      .Field("hairColor", &Look::hairColor)
      .Field("top", &Look::top)
      .Field("bottom", &Look::bottom)
      .Field("shoes", &Look::shoes)
      .Field("headwearColor", &Look::headwearColor)
      .Field("drawnPoses", &Look::drawnPoses);
}

// DrawnPose isn't a Component, so this Describe makes it a record: Look's drawnPoses binds as a
// list of objects, each with "state" and "pose".
void DrawnPose::Describe(Schema<DrawnPose>& schema) {
  schema.Field("state", &DrawnPose::state).Field("pose", &DrawnPose::pose);
}

void Overhead::Describe(Schema<Overhead>& schema) {
  schema.Field("reaction", &Overhead::reaction).Field("gap", &Overhead::gap);
}

}  // namespace engine
