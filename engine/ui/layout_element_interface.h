#pragma once
// ILayoutElement / ILayoutController: how layout groups and size fitters
// ask elements for their sizes and drive their children (Unity's interfaces).
//
// A size below zero means "no opinion"; among the elements of one object
// the highest layoutPriority with an opinion wins, ties take the largest.

namespace qv::ui {

class ILayoutElement {
 public:
  virtual ~ILayoutElement() = default;
  /// Called before the sizes of an axis are read (layout groups gather their children here).
  virtual void CalculateLayoutInputHorizontal() {}
  virtual void CalculateLayoutInputVertical() {}
  virtual float minWidth() = 0;
  virtual float preferredWidth() = 0;
  virtual float flexibleWidth() = 0;
  virtual float minHeight() = 0;
  virtual float preferredHeight() = 0;
  virtual float flexibleHeight() = 0;
  virtual int layoutPriority() const { return 0; }
};

class ILayoutController {
 public:
  virtual ~ILayoutController() = default;
  virtual void SetLayoutHorizontal() = 0;
  virtual void SetLayoutVertical() = 0;
  /// Controllers that size their own rect (ContentSizeFitter) run before
  /// those that place children on the same object.
  virtual bool isSelfController() const { return false; }
};

}  // namespace qv::ui
