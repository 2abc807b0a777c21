let {a, b: [c, , ...d] = [], ...e} = o; for (const k of xs) label: { break label }
