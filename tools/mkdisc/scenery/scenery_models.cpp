/*
 * Builds the geometry of the circuit's scenery from boxes, quads, cones and prisms. The shape
 * helpers append triangles to a strip, strips are gathered into levels of detail from finest to
 * coarsest, and Model joins the levels with a list of texture names. A strip refers to its texture
 * by position in that list, so the two must be changed together. The first request for a model
 * builds the whole set, which then stays in memory, and the bounds are measured from the same
 * vertices.
 */
#include "tools/mkdisc/scenery/scenery_models.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "tools/mkdisc/circuit.h"
#include "tools/mkdisc/render/sample_models.h"

namespace mkdisc {
namespace {

constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kWholeUv[4] = {0, 0, 1, 1};

// Indexed by the value of SceneryModelId, as is the table in BuildAll, so a new model needs an
// entry at the same place in both.
const char* const kModelNames[kSceneryModelCount] = {
    "pit_building", "grandstand", "start_gantry", "control_tower", "hoarding",   "tyre_stack",
    "marker_100",   "marker_200", "marker_300",   "tree_pine",     "tree_broad", "barrier_wall",
};

CpmVertex V(const f32 p[3], const f32 n[3], f32 u, f32 v) {
  CpmVertex out;
  for (int k = 0; k < 3; ++k) {
    out.position[k] = p[k];
    out.normal[k] = n[k];
  }
  out.uv[0] = u;
  out.uv[1] = v;
  return out;
}

CpmStripContent Strip(u32 material) {
  CpmStripContent s;
  s.material = material;
  return s;
}

void Box(CpmStripContent& s, f32 x0, f32 y0, f32 z0, f32 x1, f32 y1, f32 z1, const f32 uv[4] = kWholeUv) {
  const f32 min[3] = {x0, y0, z0}, max[3] = {x1, y1, z1};
  AddSampleBox(s, min, max, uv[0], uv[1], uv[2], uv[3]);
}

// A quad facing +z at z, from (x0, y0) to (x1, y1).
void FrontQuad(CpmStripContent& s, f32 x0, f32 y0, f32 x1, f32 y1, f32 z, const f32 uv[4] = kWholeUv) {
  // Corners run bottom left, bottom right, top right, top left as seen from +z, which keeps the
  // winding in step with the normal.
  const f32 a[3] = {x0, y0, z}, b[3] = {x1, y0, z}, c[3] = {x1, y1, z}, d[3] = {x0, y1, z}, n[3] = {0, 0, 1};
  AddSceneryQuad(s, a, b, c, d, n, uv);
}

// A pyramid of `sides` faces from a ring of radius r at height y0 to the apex at y1.
void Cone(CpmStripContent& s, f32 r, f32 y0, f32 y1, int sides) {
  const f32 apex[3] = {0, y1, 0};
  for (int i = 0; i < sides; ++i) {
    const f32 a0 = 2 * kPi * static_cast<f32>(i) / static_cast<f32>(sides);
    const f32 a1 = 2 * kPi * static_cast<f32>(i + 1) / static_cast<f32>(sides);
    const f32 p0[3] = {r * std::sin(a0), y0, r * std::cos(a0)}, p1[3] = {r * std::sin(a1), y0, r * std::cos(a1)};
    // The normal leans up by radius over height: r = 3 from y 2 to 8 gives a slope of 0.5, about
    // 0.45 once normalised. A cone of no height would divide by zero.
    const f32 am = (a0 + a1) / 2, slope = r / (y1 - y0);
    f32 n[3] = {std::sin(am), slope, std::cos(am)};
    const f32 l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (f32& c : n) c /= l;
    s.AddTriangle(V(p0, n, 0.0f, 1.0f), V(p1, n, 1.0f, 1.0f), V(apex, n, 0.5f, 0.0f));
    const f32 down[3] = {0, -1, 0}, centre[3] = {0, y0, 0};
    // The base slice takes p1 before p0, the reverse of the side face, so that its winding faces
    // down.
    s.AddTriangle(V(p1, down, 1.0f, 1.0f), V(p0, down, 0.0f, 1.0f), V(centre, down, 0.5f, 0.5f));
  }
}

// Two crossed upright quads (a far tree), double-sided.
void Cross(CpmStripContent& s, f32 r, f32 y0, f32 y1) {
  // The flag holds for the whole strip, so whatever else is added to it becomes double-sided too.
  s.flags |= kCpmStripDoubleSided;
  const f32 n0[3] = {0, 0, 1}, n1[3] = {1, 0, 0};
  const f32 a[3] = {-r, y0, 0}, b[3] = {r, y0, 0}, c[3] = {r, y1, 0}, d[3] = {-r, y1, 0};
  AddSceneryQuad(s, a, b, c, d, n0, kWholeUv);
  const f32 e[3] = {0, y0, r}, f[3] = {0, y0, -r}, g[3] = {0, y1, -r}, h[3] = {0, y1, r};
  AddSceneryQuad(s, e, f, g, h, n1, kWholeUv);
}

// An upright prism of `sides` faces (a tyre stack) of radius r from y0 to y1, with its top.
void Prism(CpmStripContent& s, f32 r, f32 y0, f32 y1, int sides) {
  for (int i = 0; i < sides; ++i) {
    const f32 a0 = 2 * kPi * static_cast<f32>(i) / static_cast<f32>(sides);
    const f32 a1 = 2 * kPi * static_cast<f32>(i + 1) / static_cast<f32>(sides);
    const f32 am = (a0 + a1) / 2;
    const f32 n[3] = {std::sin(am), 0, std::cos(am)};
    const f32 p[4][3] = {{r * std::sin(a0), y0, r * std::cos(a0)},
                         {r * std::sin(a1), y0, r * std::cos(a1)},
                         {r * std::sin(a1), y1, r * std::cos(a1)},
                         {r * std::sin(a0), y1, r * std::cos(a0)}};
    // The texture goes round the prism once: with 10 sides, face 3 takes u from 0.3 to 0.4.
    const f32 uv[4] = {static_cast<f32>(i) / static_cast<f32>(sides), 0.0f,
                       static_cast<f32>(i + 1) / static_cast<f32>(sides), 1.0f};
    AddSceneryQuad(s, p[0], p[1], p[2], p[3], n, uv);
    const f32 up[3] = {0, 1, 0}, top[3] = {0, y1, 0};
    // The three corners share one texture point, which gives the top a single flat colour. No
    // bottom is made.
    s.AddTriangle(V(p[3], up, 0.5f, 0.5f), V(p[2], up, 0.5f, 0.5f), V(top, up, 0.5f, 0.5f));
  }
}

CpmLevelContent Level(std::initializer_list<CpmStripContent> strips) {
  CpmLevelContent l;
  l.strips = strips;
  return l;
}

CpmContent Model(std::initializer_list<const char*> textures, std::initializer_list<CpmLevelContent> levels) {
  CpmContent c;
  for (const char* t : textures) c.materials.push_back({t});
  CpmPartContent part;
  part.levels = levels;
  c.parts.push_back(part);
  return c;
}

// Materials of the models, by texture name.
enum : u32 { kWall = 0, kDoor = 1, kRoof = 2 };

CpmContent PitBuilding() {
  // 220 m along the pit lane, 12 m deep, 8 m tall; the garage doors on the front.
  auto body = [](bool doors, bool roof) {
    CpmStripContent wall = Strip(kWall), door = Strip(kDoor), top = Strip(kRoof);
    const f32 wallUv[4] = {0, 0, 8, 1};
    Box(wall, -110, 0, -12, 110, 8, 0, wallUv);
    if (doors)
      for (int g = 0; g < 11; ++g) {
        // Despite its name this is a position along x: the door centres run from -100 to 100, so
        // the outer door edges at 107 stay within the wall's 110. The doors sit 5 cm in front of
        // the wall so that the two faces don't fight for depth.
        const f32 z = -100.0f + 20.0f * static_cast<f32>(g);
        FrontQuad(door, z - 7.0f, 0.0f, z + 7.0f, 5.0f, 0.05f);
      }
    if (roof) Box(top, -111, 8, -13, 111, 8.6f, 1, wallUv);
    CpmLevelContent l;
    l.strips.push_back(wall);
    if (doors) l.strips.push_back(door);
    if (roof) l.strips.push_back(top);
    return l;
  };
  return Model({"scenery_wall", "garage_door", "scenery_roof"},
               {body(true, true), body(true, false), body(false, false)});
}

CpmContent Grandstand() {
  // 100 m long; six rows of seats stepping back and up from the front at z = 0; a roof on posts.
  enum : u32 { kSeats = 0, kStandRoof = 1 };
  // The rows share a fixed depth of 12 m, so the footprint is the same at each level. Six rows are
  // 2 m deep and rise 1.5 m each, with the last top at 9 m; three rows are 4 m deep and rise 3 m,
  // ending at 7.5 m.
  auto steps = [](int rows) {
    CpmStripContent seats = Strip(kSeats);
    const f32 depth = 12.0f / static_cast<f32>(rows), rise = 9.0f / static_cast<f32>(rows);
    const f32 seatUv[4] = {0, 0, 6, 1};
    for (int r = 0; r < rows; ++r)
      Box(seats, -50, 0, -depth * static_cast<f32>(r + 1), 50, 1.5f + rise * static_cast<f32>(r),
          -depth * static_cast<f32>(r), seatUv);
    return seats;
  };
  CpmStripContent roof = Strip(kStandRoof);
  const f32 roofUv[4] = {0, 0, 4, 1};
  Box(roof, -52, 14, -14, 52, 14.5f, 2, roofUv);
  // The posts stand behind z = -12, where the seats end, so they don't cut through the rows.
  for (f32 x : {-50.0f, -25.0f, 0.0f, 25.0f, 50.0f}) Box(roof, x - 0.3f, 0, -13.5f, x + 0.3f, 14, -12.9f);
  CpmStripContent block = Strip(kSeats);
  Box(block, -50, 0, -12, 50, 10.5f, 0);
  return Model({"stand_seats", "scenery_roof"}, {Level({steps(6), roof}), Level({steps(3), roof}), Level({block})});
}

CpmContent StartGantry() {
  // A beam across the track at 6-7.5 m on two posts 9 m either side of its centre.
  CpmStripContent metal = Strip(0);
  // The layout puts the lamp quads 0.55 m from the gantry's centre, 5 cm clear of this beam's
  // face, at heights of 6.2 to 7.3 m. A deeper or lower beam needs the lamp constants changed as
  // well.
  Box(metal, -9.5f, 6.0f, -0.5f, 9.5f, 7.5f, 0.5f);
  for (f32 x : {-9.5f, 8.9f}) Box(metal, x, 0.0f, -0.3f, x + 0.6f, 6.0f, 0.3f);
  return Model({"gantry_metal"}, {Level({metal})});
}

CpmContent ControlTower() {
  CpmStripContent wall = Strip(0), glass = Strip(1);
  Box(wall, -3, 0, -3, 3, 16, 3);
  Box(glass, -4, 16, -4, 4, 19, 4);
  Box(wall, -4.5f, 19, -4.5f, 4.5f, 19.6f, 4.5f);
  CpmStripContent far = Strip(0);
  // One box as wide as the glass cabin and as tall as the roof's top, so the tower keeps its
  // height when the level changes.
  Box(far, -4, 0, -4, 4, 19.6f, 4);
  return Model({"scenery_wall", "tower_glass"}, {Level({wall, glass}), Level({far})});
}

CpmContent Hoarding() {
  // A 12 x 3 m board on two posts, its picture towards +z, 2 m above the ground.
  CpmStripContent board = Strip(0), posts = Strip(1);
  // The picture lies 1 cm in front of the board's own front face at z = 0.1, which would otherwise
  // coincide with it.
  FrontQuad(board, -6, 2, 6, 5, 0.11f);
  Box(board, -6.1f, 1.9f, -0.1f, 6.1f, 5.1f, 0.1f);
  for (f32 x : {-4.5f, 4.5f}) Box(posts, x - 0.15f, 0, -0.3f, x + 0.15f, 2, -0.1f);
  CpmStripContent far = Strip(0);
  FrontQuad(far, -6, 2, 6, 5, 0.11f);
  return Model({"hoarding_ad", "gantry_metal"}, {Level({board, posts}), Level({far})});
}

CpmContent TyreStack() {
  CpmStripContent near = Strip(0), far = Strip(0);
  Prism(near, 0.5f, 0, 1.0f, 10);
  Prism(far, 0.5f, 0, 1.0f, 5);
  return Model({"tyre_wall"}, {Level({near}), Level({far})});
}

CpmContent MarkerBoard(const char* texture) {
  // The physics' board: 1 m wide, 0.8 m tall, 0.1 m thick, standing on its base point.
  CpmStripContent board = Strip(0);
  Box(board, -0.5f, 0.0f, -0.05f, 0.5f, 0.8f, 0.05f);
  return Model({texture}, {Level({board})});
}

CpmContent Tree(bool pine) {
  enum : u32 { kBark = 0, kLeaves = 1, kFar = 2 };
  CpmStripContent trunk = Strip(kBark), crown = Strip(kLeaves), crown1 = Strip(kLeaves), far = Strip(kFar);
  // The trunk ends inside the crown, whose base is at 2 m for the pine and 3 m for the other tree,
  // so its top doesn't show.
  Box(trunk, -0.25f, 0, -0.25f, 0.25f, pine ? 3.0f : 3.5f, 0.25f);
  if (pine) {
    Cone(crown, 3.0f, 2.0f, 8.0f, 8);
    Cone(crown, 2.2f, 5.0f, 10.0f, 8);
    Cone(crown, 1.4f, 8.0f, 12.0f, 8);
    // A single cone with the full crown's base radius and overall height stands in for the stacked
    // ones, which limits the visible jump between levels.
    Cone(crown1, 3.0f, 2.0f, 12.0f, 5);
    Cross(far, 3.0f, 0.0f, 12.0f);
  } else {
    Cone(crown, 4.0f, 3.0f, 6.0f, 8);
    Cone(crown, 3.0f, 6.0f, 9.0f, 8);
    Cone(crown1, 4.0f, 3.0f, 9.0f, 5);
    Cross(far, 4.0f, 0.0f, 9.0f);
  }
  CpmContent c =
      Model({"tree_bark", "tree_leaves", "tree_far"}, {Level({trunk, crown}), Level({trunk, crown1}), Level({far})});
  // Model sets texture names alone, so the flag is added afterwards. Alpha testing cuts the tree's
  // outline out of the crossed quads.
  c.materials[kFar].flags = kCpmMatAlphaTest;
  return c;
}

CpmContent BarrierWall() {
  // The first strip of each level is the front face, which the barrier file's advertising
  // replaces; the rest is the concrete.
  const f32 h = kCircuitBarrierHeight, half = kBarrierWallLength / 2;
  CpmStripContent front = Strip(0), rest = Strip(1), restFar = Strip(1);
  FrontQuad(front, -half, 0.0f, half, h, 0.0f);
  // The capping strip is 8 cm high and juts 2 cm out over the front face.
  Box(rest, -half, h, -kBarrierWallThickness, half, h + 0.08f, 0.02f);
  // The corners start at +x, the mirror of the front quad's order, so that this face winds towards
  // -z.
  const f32 back[3][3] = {
      {half, 0, -kBarrierWallThickness}, {-half, 0, -kBarrierWallThickness}, {-half, h, -kBarrierWallThickness}};
  const f32 backTop[3] = {half, h, -kBarrierWallThickness}, n[3] = {0, 0, -1};
  AddSceneryQuad(rest, back[0], back[1], back[2], backTop, n, kWholeUv);
  // The far level leaves out the back face and keeps the cap.
  Box(restFar, -half, h, -kBarrierWallThickness, half, h + 0.08f, 0.02f);
  return Model({"adboard_0", "barrier_concrete"}, {Level({front, rest}), Level({front, restFar})});
}

const CpmContent* BuildAll() {
  static const CpmContent models[kSceneryModelCount] = {
      PitBuilding(),
      Grandstand(),
      StartGantry(),
      ControlTower(),
      Hoarding(),
      TyreStack(),
      MarkerBoard("marker_100"),
      MarkerBoard("marker_200"),
      MarkerBoard("marker_300"),
      Tree(true),
      Tree(false),
      BarrierWall(),
  };
  return models;
}

}  // namespace

// uv holds u0, v0, u1, v1, and v grows downwards: with {0, 0, 6, 1}, corner a gets (0, 1) and
// corner c gets (6, 0). The normal is stored as given, not worked out from the corners, so the
// caller must make it agree with their order.
void AddSceneryQuad(CpmStripContent& s, const f32 a[3], const f32 b[3], const f32 c[3], const f32 d[3], const f32 n[3],
                    const f32 uv[4]) {
  s.AddQuad(V(a, n, uv[0], uv[3]), V(b, n, uv[2], uv[3]), V(c, n, uv[2], uv[1]), V(d, n, uv[0], uv[1]));
}

const char* SceneryModelName(SceneryModelId model) { return kModelNames[static_cast<u32>(model)]; }

// The reference is to shared data that lives until the program ends; copy the model before
// changing it.
const CpmContent& SceneryModel(SceneryModelId model) {
  static const CpmContent* all = BuildAll();
  return all[static_cast<u32>(model)];
}

// Takes in the vertices of every level, so the box doesn't depend on the level drawn. The layout
// uses it to keep trees off buildings and to size shadows, so overhangs count: the pit building's
// roof widens its box to x -111 to 111 and z -13 to 1.
void SceneryModelBounds(SceneryModelId model, f32 min[4], f32 max[4]) {
  for (int k = 0; k < 3; ++k) {
    min[k] = FLT_MAX;
    // The start is -FLT_MAX because FLT_MIN is a tiny positive number and would hide negative
    // maxima.
    max[k] = -FLT_MAX;
  }
  min[3] = max[3] = 0.0f;
  for (const CpmLevelContent& l : SceneryModel(model).parts[0].levels)
    for (const CpmStripContent& s : l.strips)
      for (const CpmVertex& v : s.vertices)
        for (int k = 0; k < 3; ++k) {
          min[k] = std::fmin(min[k], v.position[k]);
          max[k] = std::fmax(max[k], v.position[k]);
        }
}

}  // namespace mkdisc
