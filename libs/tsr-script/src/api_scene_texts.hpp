// The reference texts of the scene's, camera's, objects', materials',
// lights' and surfaces' entries, in table order.
#pragma once

#include <array>

#include "api_texts.hpp"

namespace tsr_script::api::texts {

// Each row's four strings are its name, signature, description and example, the order in which
// entries_of hands them to an Entry. Neighbouring literals are joined with nothing between them,
// so the space that ends one piece matters: without the one after "cue player" the text would read
// "playerflies". A comma lost between two strings would likewise merge two fields into one. The
// array size is written by hand: a tenth row does not compile until the 9 is raised, while a
// removed row leaves an empty one at the end unless the 9 is lowered.
inline constexpr std::array<Text, 9> kScene = {{
    {"Scene.camera", "camera: Camera (get)",
     "The presentation camera. What a script sets is an offset over the pose the cue player "
     "flies, so transitions keep moving it.",
     "ctx.scene.camera.fov = 30;"},
    {"Scene.objects", "objects: Array of SceneObject (get)",
     "The theme's 3D objects and the meshes scripts spawned (empty on a flat deck).",
     "for o in ctx.scene.objects { o.visible = false; }"},
    {"Scene.object", "object(name: string) -> SceneObject | ()",
     "The first object with that name (a theme object's name, or the name given to spawn_mesh); "
     "() when there is none.",
     "let ring = ctx.scene.object(\"ring\");\nif ring != () { ring.visible = false; }"},
    {"Scene.lights", "lights: Array of SceneLight (get)",
     "The theme's lights and the ones scripts spawned (empty on a flat deck).",
     "for l in ctx.scene.lights { l.intensity *= 0.5; }"},
    {"Scene.light", "light(name: string) -> SceneLight | ()",
     "The first light with that name; () when there is none.",
     "let key = ctx.scene.light(\"key\");"},
    {"Scene.surface", "surface(slide: Slide | INT) -> Surface | ()",
     "The plane a slide is drawn on (a slide handle, or the slide's index in the deck, 0 is the "
     "first); () when it is not presented.",
     "let s = ctx.scene.surface(ctx.slide);\ns.transform = #{ rotation: #{ x: 0, y: 10, z: 0 } };"},
    {"Scene.spawn_mesh", "spawn_mesh(options: Map) -> SceneObject",
     "Adds a mesh: #{ shape: \"cuboid\" | \"sphere\" | \"plane\" | \"torus\" | \"cylinder\" | "
     "\"icosphere\" | \"icosahedron\" | \"octahedron\" | \"dodecahedron\" | \"tetrahedron\" | "
     "\"torus-knot\" | \"capsule\" | \"cone\" | \"tube\" | \"lathe\" | \"extrude\", size: number "
     "or "
     "vec3 (world units; a slide is 1.92 × 1.08; sphere: diameter, torus: outer diameter and ring "
     "thickness, cylinder: diameter and height, plane: width and height facing +z; tube, lathe and "
     "extrude are in their own units and ignore size), geometry options (segments for sphere, "
     "cone, cylinder, lathe; subdivisions for icosphere; thickness for torus and torus-knot as a "
     "fraction of the size; p and q for torus-knot; radius for capsule and tube; points [[x, y, "
     "z], …] for tube, with sides and closed; profile [[radius, y], …] for lathe; outline [[x, y], "
     "…] and depth for extrude; any of them makes the five basic shapes the theme geometry too), "
     "transform: #{ translation, rotation, scale }, material: #{ base_color or color, emissive, "
     "emissive_strength, metallic, perceptual_roughness or roughness, alpha or opacity, and the "
     "physical ones: transmission, diffuse_transmission, thickness, ior, reflectance, "
     "attenuation_color, attenuation_distance, clearcoat, clearcoat_roughness, anisotropy, "
     "anisotropy_rotation, unlit, blend, alpha_cutoff, double_sided, fog, texture, normal_map, "
     "emissive_map, occlusion_map, metallic_roughness_map (paths in the assets directory), "
     "uv_scale [u, v], cast_shadows }, name }. Removed when the presenter goes back past the call "
     "(at most 256 spawns per presentation). A wrong shape or option is an error that lists the "
     "valid ones.",
     "let p = vec3(0, 0, 0.4);\nctx.scene.spawn_mesh(#{ shape: \"torus-knot\", size: 0.4, p: 2, "
     "q: 3, material: #{ color: \"#88ccff\", transmission: 1.0, roughness: 0.05 }, transform: #{ "
     "translation: p } });"},
    {"Scene.spawn_light", "spawn_light(options: Map) -> SceneLight",
     "Adds a light: #{ kind: \"point\" | \"spot\" | \"directional\", intensity (lumens; lux for "
     "directional; render3d's defaults), color, range, shadows: bool (the light casts shadows; "
     "default false), inner_angle and outer_angle (a spot light's cone in radians, 0 to pi/2; "
     "default 0 and pi/4), transform, name }. Removed when the presenter goes back past the call.",
     "ctx.scene.spawn_light(#{ kind: \"spot\", shadows: true, outer_angle: 0.5, inner_angle: 0.3, "
     "transform: #{ translation: vec3(0, 1, 2) } });"},
    {"Scene.spawn_model", "spawn_model(options: Map) -> SceneObject",
     "Adds a glTF model from the assets directory: #{ path: \"themes/x/robot.glb\" (relative, no "
     "`..`), transform: #{ translation, rotation, scale }, scale: number or vec3 (replaces "
     "transform.scale), animation: the clip's name (the file's first when only speed or loop is "
     "given), speed (1), \"loop\": bool (true; `loop` is a Rhai keyword, so quote it, or write "
     "repeat), name }. It shows once the file has loaded. Removed when the presenter goes back "
     "past the call (counts towards the 256 spawns).",
     "let robot = ctx.scene.spawn_model(#{ path: \"themes/x/robot.glb\", scale: 0.5, animation: "
     "\"Walk\", \"loop\": false, transform: #{ translation: vec3(0, -0.3, 0.5) } });\n"
     "robot.transform.translation.x += 0.2;"},
}};

// Two rows describe poses and must not be confused: transform is the script's offset in the
// camera's own frame and can be written, while world_transform is the resulting pose and can only
// be read. The get or get/set mark in a signature is plain text that nothing here compares with
// the bindings, so it has to be changed by hand together with them. The \n inside an example is
// part of the string and separates script statements, so an example with several lines, such as
// the one for transform, needs one at the end of each statement except the last.
inline constexpr std::array<Text, 5> kCamera = {{
    {"Camera.transform", "transform: #{ translation, rotation, scale } (get/set)",
     "The camera's offset in its own frame, applied after the cue player's pose (translation in "
     "world units, z backwards; rotation a quaternion, or degrees #{ x, y, z }; scale is ignored). "
     "Identity until a script sets it; setting a map with only some members keeps the others.",
     "let c = ctx.scene.camera;\nc.transform = #{ translation: vec3(0, 0, 0.5) };\n"
     "c.transform.translation.x += 0.1;"},
    {"Camera.world_transform", "world_transform: #{ translation, rotation, scale } (get)",
     "Where the camera is drawn this frame: the player's pose with the offset applied.",
     "ctx.log(ctx.scene.camera.world_transform.translation);"},
    {"Camera.fov", "fov: FLOAT (get/set)",
     "The vertical field of view in degrees (setting it replaces the player's until reset).",
     "ctx.scene.camera.fov = lerp(45, 25, ctx.time);"},
    {"Camera.look_at", "look_at(target: vec3)",
     "Turns the camera (through its offset) to look at a point from where it is now. The player "
     "keeps moving the camera: call it in frame to keep looking.",
     "ctx.scene.camera.look_at(vec3(0, 0, 0));"},
    {"Camera.reset", "reset()",
     "Drops the offset and the field of view scripts set: the camera is the player's again.",
     "ctx.scene.camera.reset();"},
}};

// object_entries pairs these rows by index with its six functions, so a row that is added, removed
// or moved needs the same change there, along with the size in both places. One row covers a
// property's getter and setter: transform and visible are marked get/set because their functions
// register both, while id, name and material register only a getter. The transform example shows
// the merge: #{ scale: 2 } becomes scale (2, 2, 2) and keeps the current translation and rotation.
// The material row speaks of the shape's body because the handle is made from the object's own id,
// not from all its parts.
inline constexpr std::array<Text, 6> kObject = {{
    {"SceneObject.id", "id: INT (get)", "The object's id in the scene.",
     "ctx.log(ctx.scene.objects[0].id);"},
    {"SceneObject.name", "name: string (get)", "The object's name.",
     "for o in ctx.scene.objects { ctx.log(o.name); }"},
    {"SceneObject.transform", "transform: #{ translation, rotation, scale } (get/set)",
     "Where the object is, in world units (a theme object that spins or floats keeps the script's "
     "pose instead). A map with only some members keeps the others.",
     "let o = ctx.scene.objects[0];\no.transform = #{ scale: 2 };\n"
     "o.transform.translation.y += 0.2;"},
    {"SceneObject.visible", "visible: bool (get/set)", "Whether the object is drawn.",
     "ctx.scene.objects[0].visible = false;"},
    {"SceneObject.material", "material: Material (get)",
     "The object's material (a shape's body; its glow parts keep theirs). Changing it gives the "
     "object a material of its own.",
     "ctx.scene.objects[0].material.base_color = \"#ff0000\";"},
    {"SceneObject.despawn", "despawn()",
     "Removes the object from the scene (a theme object is hidden). Going back past the call "
     "brings it back.",
     "let o = ctx.scene.object(\"ring\");\nif o != () { o.despawn(); }"},
}};

// The rows run by kind of value: colours and common factors first, then further numbers up to
// alpha_cutoff, the two switches unlit and double_sided, opacity, and last the seven properties
// that read as () until a script sets them, from blend to metallic_roughness_map. A script that
// reads one of those seven must therefore expect () as well as a value. Two names can describe one
// quantity: opacity is documented as the same as alpha, so a change to the text of one belongs in
// the other. Emissive light is a product: a colour channel of 1 with emissive_strength 4 glows at
// 4.
inline constexpr std::array<Text, 27> kMaterial = {{
    {"Material.base_color", "base_color: colour (get/set)",
     "The surface colour (its alpha is alpha).",
     "ctx.scene.objects[0].material.base_color = \"#3366ff\";"},
    {"Material.emissive", "emissive: colour (get/set)",
     "The colour the surface glows with (black: none); render3d's emissive is this colour times "
     "emissive_strength.",
     "let m = ctx.scene.objects[0].material;\nm.emissive = \"#ff8800\";\n"
     "m.emissive_strength = 4;"},
    {"Material.emissive_strength", "emissive_strength: FLOAT (get/set)",
     "How strongly emissive glows (1: as the colour; above 1 blooms on an HDR camera).",
     "ctx.scene.objects[0].material.emissive_strength = 3;"},
    {"Material.metallic", "metallic: FLOAT (get/set)", "0 (dielectric) to 1 (metal).",
     "ctx.scene.objects[0].material.metallic = 1;"},
    {"Material.perceptual_roughness", "perceptual_roughness: FLOAT (get/set)",
     "0.089 (mirror) to 1 (matte).", "ctx.scene.objects[0].material.perceptual_roughness = 0.2;"},
    {"Material.alpha", "alpha: FLOAT (get/set)", "Opacity, 0 to 1 (below 1 the material blends).",
     "ctx.scene.objects[0].material.alpha = 0.5;"},
    {"Material.transmission", "transmission: FLOAT (get/set)",
     "0 (opaque) to 1: light passes through, refracted (glass).",
     "let m = ctx.scene.objects[0].material;\nm.transmission = 1;"},
    {"Material.diffuse_transmission", "diffuse_transmission: FLOAT (get/set)",
     "0 to 1: light passes through scattered (thin leaves, paper).",
     "let m = ctx.scene.objects[0].material;\nm.diffuse_transmission = 0.5;"},
    {"Material.thickness", "thickness: FLOAT (get/set)",
     "How thick the volume of a transmissive material is, in world units (refraction strength).",
     "let m = ctx.scene.objects[0].material;\nm.thickness = 0.2;"},
    {"Material.ior", "ior: FLOAT (get/set)",
     "Index of refraction, at least 1 (glass 1.5, water 1.33, diamond 2.4).",
     "let m = ctx.scene.objects[0].material;\nm.ior = 1.5;"},
    {"Material.reflectance", "reflectance: FLOAT (get/set)",
     "0 to 1: the strength of the specular reflection of a non-metal (0.5 is render3d's "
     "default).",
     "let m = ctx.scene.objects[0].material;\nm.reflectance = 0.8;"},
    {"Material.attenuation_distance", "attenuation_distance: FLOAT (get/set)",
     "How far light travels in a transmissive material before it takes on attenuation_color, in "
     "world units.",
     "let m = ctx.scene.objects[0].material;\nm.attenuation_distance = 0.3;"},
    {"Material.clearcoat", "clearcoat: FLOAT (get/set)",
     "0 to 1: a glossy lacquer layer on top (car paint).",
     "let m = ctx.scene.objects[0].material;\nm.clearcoat = 1;"},
    {"Material.clearcoat_roughness", "clearcoat_roughness: FLOAT (get/set)",
     "0.089 to 1: how blurry the clearcoat's reflection is.",
     "let m = ctx.scene.objects[0].material;\nm.clearcoat_roughness = 0.1;"},
    {"Material.anisotropy", "anisotropy: FLOAT (get/set)",
     "0 to 1: stretches the highlight along a direction (brushed metal).",
     "let m = ctx.scene.objects[0].material;\nm.anisotropy = 0.8;"},
    {"Material.anisotropy_rotation", "anisotropy_rotation: FLOAT (get/set)",
     "The direction of the stretched highlight, radians.",
     "let m = ctx.scene.objects[0].material;\nm.anisotropy_rotation = 1.57;"},
    {"Material.alpha_cutoff", "alpha_cutoff: FLOAT (get/set)",
     "Where blend \"mask\" cuts the alpha off, 0 to 1.",
     "let m = ctx.scene.objects[0].material;\nm.alpha_cutoff = 0.4;"},
    {"Material.unlit", "unlit: bool (get/set)",
     "Whether the colour is drawn as is, without lighting.",
     "let m = ctx.scene.objects[0].material;\nm.unlit = true;"},
    {"Material.double_sided", "double_sided: bool (get/set)",
     "Whether the back of the surface is drawn too.",
     "let m = ctx.scene.objects[0].material;\nm.double_sided = true;"},
    {"Material.opacity", "opacity: FLOAT (get/set)",
     "The same as alpha: 0 to 1 (below 1 the material blends).",
     "ctx.scene.objects[0].material.opacity = 0.5;"},
    {"Material.blend", "blend: string (get/set)",
     "How alpha combines with what is behind: opaque, blend, add, multiply, premultiplied or mask "
     "(cut at alpha_cutoff). () until set.",
     "ctx.scene.objects[0].material.blend = \"add\";"},
    {"Material.attenuation_color", "attenuation_color: colour (get/set)",
     "The colour a transmissive material takes on over attenuation_distance (tinted glass). () "
     "until set.",
     "m.attenuation_color = \"#88ff88\";"},
    {"Material.texture", "texture: string (get/set)",
     "The colour texture: a path in the assets directory (the mesh needs UVs). () until set.",
     "let m = ctx.scene.objects[0].material;\nm.texture = \"themes/x/wood.png\";"},
    {"Material.normal_map", "normal_map: string (get/set)",
     "The normal map texture: a path in the assets directory. () until set.",
     "let m = ctx.scene.objects[0].material;\nm.normal_map = \"themes/x/wood-normal.png\";"},
    {"Material.emissive_map", "emissive_map: string (get/set)",
     "The emissive texture: a path in the assets directory. () until set.",
     "let m = ctx.scene.objects[0].material;\nm.emissive_map = \"themes/x/glow.png\";"},
    {"Material.occlusion_map", "occlusion_map: string (get/set)",
     "The ambient occlusion texture: a path in the assets directory. () until set.",
     "let m = ctx.scene.objects[0].material;\nm.occlusion_map = \"themes/x/ao.png\";"},
    {"Material.metallic_roughness_map", "metallic_roughness_map: string (get/set)",
     "The metallic (blue) and roughness (green) texture: a path in the assets directory. () until "
     "set.",
     "let m = ctx.scene.objects[0].material;\nm.metallic_roughness_map = \"themes/x/mr.png\";"},
}};

// light_entries pairs these rows by index with its eight functions, from id to despawn. Only
// transform, intensity, color and visible are marked get/set, matching the functions that register
// a setter. The intensity example reads first and then writes: with a current value of 3, *= 2
// calls the getter, gets 3 and passes 6 to the setter, which sends it with the unchanged colour.
// The three words in the kind row have to agree with the text the kind getter returns, since
// scripts compare against it. The unit of intensity depends on that kind, so the same number means
// lumens or lux.
inline constexpr std::array<Text, 8> kLight = {{
    {"SceneLight.id", "id: INT (get)", "The light's id in the scene.",
     "ctx.log(ctx.scene.lights[0].id);"},
    {"SceneLight.name", "name: string (get)", "The light's name.",
     "for l in ctx.scene.lights { ctx.log(l.name); }"},
    {"SceneLight.kind", "kind: string (get)", "point, spot or directional.",
     "for l in ctx.scene.lights { ctx.log(l.kind); }"},
    {"SceneLight.transform", "transform: #{ translation, rotation, scale } (get/set)",
     "Where the light is and where it points (-z), world units.",
     "ctx.scene.lights[0].transform = #{ translation: vec3(0, 2, 1) };"},
    {"SceneLight.intensity", "intensity: FLOAT (get/set)",
     "Lumens for a point or spot light, lux for a directional one (a theme light that pulses keeps "
     "the script's value).",
     "ctx.scene.lights[0].intensity *= 2;"},
    {"SceneLight.color", "color: colour (get/set)", "The light's colour.",
     "ctx.scene.lights[0].color = \"#ff8844\";"},
    {"SceneLight.visible", "visible: bool (get/set)", "Whether the light shines.",
     "ctx.scene.lights[0].visible = false;"},
    {"SceneLight.despawn", "despawn()",
     "Removes the light (a theme light is switched off). Going back past the call brings it back.",
     "ctx.scene.lights[0].despawn();"},
}};

inline constexpr std::array<Text, 2> kSurface = {{
    {"Surface.slide", "slide: INT (get)",
     "The index in the deck of the slide drawn on it (0 is the first).",
     "ctx.log(ctx.scene.surface(0).slide);"},
    {"Surface.transform", "transform: #{ translation, rotation, scale } (get/set)",
     "Where the slide's plane is in the scene, world units (the camera's cues still look where the "
     "plane was).",
     "let s = ctx.scene.surface(ctx.slide);\ns.transform.translation.z -= 0.2;"},
}};

}  // namespace tsr_script::api::texts
