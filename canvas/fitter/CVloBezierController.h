#pragma once

// The stroke fitter as the stroke layer sees it. Counts are numbers of floats; an output point is
// four floats: x, y, width and a fourth value (0, or the speed factor when the width model ran).
// A width below 0 marks a point to skip, a width of exactly 0 ends the stroke there. Every
// returned buffer comes from malloc and belongs to the caller, who frees it with free.
class CVloBezierController
{
public:
    virtual void start(float x, float y, float width, float pressure) = 0;
    virtual float* fitQuadratic(const float* points, unsigned count, unsigned* outCount) = 0;
    virtual const float* getPoints(unsigned* outCount) = 0;
    virtual float* finish(unsigned* outCount) = 0;
    virtual float* add(float x, float y, float pressure, unsigned* outCount) = 0;
    virtual float* addWithPressure(float x, float y, float pressure, unsigned* outCount) = 0;
    virtual void fetch(const float* points, unsigned count, bool hover, unsigned* outCount) = 0;

protected:
    // Not virtual: a fitter is released with deleteBezierController only.
    ~CVloBezierController() = default;
};

CVloBezierController* newBezierController();
void deleteBezierController(CVloBezierController* controller);
