extends Node
## One fault of each kind the GDScript check knows, one to a line.

signal Done(value)

enum state { IDLE, running }

const limit := 3
const Loaded := 5

var untyped = 1
var Mixed: int = 2
var quoted := 'plain'
var escaped := 'say "hi"'
var either := true && false
var negated := !either
var ended := 1;
#no space


func spaced() -> void:
    pass


func trailing() -> void: 
	pass


func no_return(a: int, b):
	var f := func(x): return x



	pass

func CamelCase(
		first: int,
		second := [1, 2],
		third) -> void:
	pass


func gaps() -> void:
	pass


	pass


## Exactly 100 columns, each "…" one: ……………………………………………………………………………………………………………………………………………………………………
func long_lines() -> void:
	var over := "one column too many, the tab counted as 4: xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
	var within := "a hundred columns, each \"·\" one: ·············································"
